// The accounts and properties windows in the in-memory front end, over a
// registry of their own and a fake list of interfaces.
#pragma once
#include <string>
#include <vector>

#include "resources/resource.h"
#include "core/records.h"
#include "support/scratch_registry.h"
#include "ui/memory_dialog.h"
#include "ui_fixture.h"

class SettingsWindowTest : public UiFixture {
public:
    void SetUp() override;
    void TearDown() override;

    MemoryDialog* Window(int32_t templateId) { return screen->Window(templateId); }
    // The records as the registry holds them now (memory is reloaded).
    static void Reload();
    // Fills the form of the open accounts window and presses 1030.
    static void Enter(MemoryDialog& w, const std::string& user, const std::string& password,
                      const std::string& host = "home", int domainPosition = 0);
    static Account Record(int index);
    // The texts of a list or combo box, in order.
    static std::vector<std::string> Entries(MemoryDialog& w, int32_t id);
    static int32_t Count();

    // Dotted addresses of the fake interfaces, in list order.
    static constexpr const char* kInterfaceA = "203.0.113.5";
    static constexpr const char* kInterfaceB = "198.51.100.6";

    ScratchRegistry scratch;
    ScopedMemoryFrontEnd screen;
};
