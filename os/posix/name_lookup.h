// What the program does once before its first host name lookup: the static
// program sets the C library's name services there (see main.cpp), so that a
// start that looks up no name does not read their configuration.
#pragma once

void SetBeforeFirstNameLookup(void (*prepare)());
