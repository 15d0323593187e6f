// The program's German resources: menu, accelerators, toolbar, status bar panes, strings, template string.
#pragma once

#include <span>
#include <string>

#include <QKeySequence>

#include "machine/debug_control.h"

// One item of a drop-down menu; a separator has the number 0 and no text. A greyed item is shown disabled
// whatever its command's state (the place holder of the recent file list). An item with a submenu opens
// it instead of running a command; its number only names it. The radio items of one menu show their
// check mark as a choice among them.
struct MenuItemResource
{
    const char* text; // with "&" before the mnemonic and "\t" before the accelerator's name
    int id;
    bool greyed = false;
    std::span<const MenuItemResource> submenu = {};
    bool radio = false;
    // The text while the command's update handler checks it, shown in place of a check mark (a command
    // that toggles between two actions).
    const char* checkedText = nullptr;
};

struct MenuResource
{
    const char* title;
    std::span<const MenuItemResource> items;
};

struct AcceleratorResource
{
    QKeyCombination key;
    int id;
};

// Menu 128, left to right.
std::span<const MenuResource> MainMenu();
// Accelerators 128.
std::span<const AcceleratorResource> MainAccelerators();
// Toolbar 128, left to right; ID_SEPARATOR for a separator. The n-th button that is not a separator shows
// picture n of the toolbar bitmap.
std::span<const int> MainToolbar();
// The debug toolbar after it, left to right, the same way: the Debug menu's commands that stop, step and set
// breakpoints, and Reset.
std::span<const int> DebugToolbar();
// Status bar panes, left to right: the prompt (ID_SEPARATOR), the processor's clock, then the indicators.
std::span<const int> StatusBarPanes();

// A string of the string table, or nullptr when the table has none with this number. A command's prompt
// holds the status bar text, and after a line feed its tooltip if it has one.
const char* LoadResourceString(int id);
// The status bar part of a command's prompt (empty without a prompt), and its tooltip (empty without one).
std::string CommandPrompt(int id);
std::string CommandTooltip(int id);

// Document template string 128 and its fields.
extern const char* const DOCUMENT_TEMPLATE_STRING;
enum class DocString
{
    WindowTitle,
    DocName,
    FileNewName,
    FilterName,
    FilterExt,
    RegFileTypeId,
    RegFileTypeName,
};
std::string GetDocString(DocString index);

// The German word the status bar and the debugger dock give for a stop of the processor.
const char* DebugStopText(DebugStop reason);
