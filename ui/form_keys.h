// The keys of a window shown as a form of text rows, on its in-memory model:
// Tab and Shift-Tab move, arrows choose in lists and combo boxes (and scroll
// rows of text), Space ticks boxes and presses buttons, Enter presses the
// focused or the default button, Escape cancels, typed characters go into
// the focused edit field.
#pragma once
#include <cstdint>
#include <string>

#include "ui/memory_dialog.h"

enum class FormKey { Tab, BackTab, Up, Down, Left, Right, PageUp, PageDown, Enter, Space, Backspace, Escape, Character };

// focus: the focused control's id (-1: none), moved by the keys that move it.
// character: the typed character in GBK, for FormKey::Character.
void PressFormKey(MemoryDialog& d, int32_t& focus, FormKey key, const std::string& character = "");
// Moves the focus by step places along the focus order, round.
void MoveFormFocus(MemoryDialog& d, int32_t& focus, int step);
