// The program's dialog templates as data, expanded from the same list as the
// resource script's dialogs; a Windows test compares them with the dialogs
// that the resources create.
#include "ui/dialog_templates.h"

#include <iterator>

#include "resources/resource.h"

namespace {
using K = ControlKind;

// What every front end needs of a control; the Windows-only styles are left
// to the resource script.
#define F_TAB ControlTabStop
#define F_HIDDEN ControlHidden
#define F_DISABLED ControlDisabled
#define F_PASSWORD ControlPassword
#define F_DIGITS ControlDigitsOnly
#define F_RIGHT ControlRightAligned
#define F_NOTIFY ControlNotify
#define D_CAPTION DialogCaption
#define D_CENTRED DialogCentred
#define D_MODALFRAME DialogModalFrame

// First the controls of each dialog, then the dialogs.
#define DIALOG(id, caption, x, y, w, h, face, points, flags, style, exstyle) constexpr ControlTemplate kControls_##id[] = {
#define DIALOG_NO_CAPTION(id, x, y, w, h, face, points, flags, style, exstyle) constexpr ControlTemplate kControls_##id[] = {
#define CTL(kind, id, text, x, y, w, h, picture, flags, style) {id, K::kind, x, y, w, h, text, picture, flags},
#define END_DIALOG(id) };
#include "resources/dialogs.inc"
#undef DIALOG
#undef DIALOG_NO_CAPTION
#undef CTL
#undef END_DIALOG

constexpr DialogTemplate kDialogs[] = {
#define DIALOG(id, caption, x, y, w, h, face, points, flags, style, exstyle) \
    {id, caption, x, y, w, h, face, points, flags, kControls_##id, std::size(kControls_##id)},
#define DIALOG_NO_CAPTION(id, x, y, w, h, face, points, flags, style, exstyle) \
    {id, "", x, y, w, h, face, points, flags, kControls_##id, std::size(kControls_##id)},
#define CTL(kind, id, text, x, y, w, h, picture, flags, style)
#define END_DIALOG(id)
#include "resources/dialogs.inc"
};

const DialogTemplate* const kAll[] = {&kDialogs[0], &kDialogs[1], &kDialogs[2], &kDialogs[3], &kDialogs[4]};
}  // namespace

const ControlTemplate* DialogTemplate::Find(int32_t id) const {
    if (id == -1) return nullptr;
    for (size_t i = 0; i < ControlCount; ++i)
        if (Controls[i].Id == id) return &Controls[i];
    return nullptr;
}

const DialogTemplate* FindDialogTemplate(int32_t id) {
    for (const DialogTemplate& d : kDialogs)
        if (d.Id == id) return &d;
    return nullptr;
}

const DialogTemplate* const* AllDialogTemplates(size_t& count) {
    count = std::size(kAll);
    return kAll;
}
