// Test programs that link the OS fakes show no message box: each is the line
// "box <caption>|<text>" of the fakes' log (os_fake/fake_log.h). The thread
// priority and COM are left alone; sleeping and the process id are real.
#pragma once
