// The dialog templates of the program's resources as data: every control's
// id, kind, text and geometry, for the front ends that do not read resources.
#pragma once
#include <cstddef>
#include <cstdint>

enum class ControlKind : uint8_t {
    PushButton,
    DefaultButton,
    CheckBox,
    Edit,
    Label,     // static text
    Picture,   // static bitmap, ResourceId
    Icon,      // static icon, ResourceId
    ListBox,
    ComboBox,  // drop-down list
    ScrollBar, // vertical
    GroupBox,
};

// Style bits of a control as the template states them.
enum : uint32_t {
    ControlHidden = 1u << 0,
    ControlDisabled = 1u << 1,
    ControlPassword = 1u << 2,
    ControlDigitsOnly = 1u << 3,
    ControlRightAligned = 1u << 4,
    ControlNotify = 1u << 5,  // a list box that reports selection changes
    ControlTabStop = 1u << 6,
};

// Style bits of a dialog.
enum : uint32_t {
    DialogCaption = 1u << 0,    // title bar with a close box
    DialogCentred = 1u << 1,
    DialogModalFrame = 1u << 2,
};

// Positions and sizes in dialog units, as in the resource script.
struct ControlTemplate {
    int32_t Id;  // -1: nobody addresses it
    ControlKind Kind;
    int16_t X, Y, Width, Height;
    const char* Text;    // GBK; empty for pictures
    int32_t ResourceId;  // bitmap or icon of a picture, else 0
    uint32_t Style;
};

struct DialogTemplate {
    int32_t Id;
    const char* Caption;  // GBK; empty without a caption
    int16_t X, Y, Width, Height;
    const char* FontFace;  // GBK
    int16_t FontPoints;
    uint32_t Style;
    const ControlTemplate* Controls;
    size_t ControlCount;

    const ControlTemplate* Find(int32_t id) const;
};

// Null for an id without a dialog.
const DialogTemplate* FindDialogTemplate(int32_t id);
// Every dialog of the program, in id order.
const DialogTemplate* const* AllDialogTemplates(size_t& count);
