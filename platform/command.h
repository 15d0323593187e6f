// Command targets: the objects that handle numbered commands and decide whether a command is enabled.
#pragma once

#include <span>

// The user-interface state of one command (menu item, toolbar button) as its update handler sets it.
// Before any handler speaks the command counts as disabled and unchecked; see CCmdRouter::UpdateCommand.
class CCmdUI
{
public:
    explicit CCmdUI(int id) : m_nID(id) {}

    void Enable(bool enable = true)
    {
        m_bEnabled = enable;
        m_bEnableChanged = true;
    }
    // 0 unchecked, 1 checked.
    void SetCheck(int check = 1) { m_nCheck = check; }
    // Gives the menu item another text (in the resources' form, "&Name\tKey").
    void SetText(const char* text) { m_pText = text; }

    int m_nID;
    bool m_bEnabled = false;
    bool m_bEnableChanged = false; // an update handler called Enable
    int m_nCheck = 0;
    const char* m_pText = nullptr; // the text an update handler set, or nullptr to keep the item's own
};

// What a command target is asked to do with a command.
enum class CmdMsg
{
    Execute, // run the command's handler
    Update,  // run the command's update handler on the CCmdUI
    Probe,   // only tell whether a handler exists
};

// One row of a class's command table. Either handler may be absent.
template <class T> struct CCmdEntry
{
    int id;
    void (T::*handler)();
    void (T::*update)(CCmdUI*);
};

// Base of everything that takes part in command routing. A derived class keeps a static table of
// CCmdEntry rows and answers OnCmdMsg with DispatchCmdTable, handing on to its base class when its own
// table has no answer.
class CCmdTarget
{
public:
    virtual ~CCmdTarget() = default;

    // Offers a command to this target. Returns true when the target took it: for Execute it ran the
    // handler, for Update it ran the update handler, for Probe it has a handler. `ui` is used by Update only.
    virtual bool OnCmdMsg(int id, CmdMsg msg, CCmdUI* ui)
    {
        (void)id, (void)msg, (void)ui;
        return false;
    }
};

// Looks the command up in a class's table and acts on the first row with that number that can answer.
template <class T>
bool DispatchCmdTable(T* target, std::span<const CCmdEntry<T>> table, int id, CmdMsg msg, CCmdUI* ui)
{
    for (const CCmdEntry<T>& entry : table)
    {
        if (entry.id != id)
            continue;
        switch (msg)
        {
        case CmdMsg::Execute:
            if (entry.handler)
            {
                (target->*entry.handler)();
                return true;
            }
            break;
        case CmdMsg::Update:
            if (entry.update && ui)
            {
                (target->*entry.update)(ui);
                return true;
            }
            break;
        case CmdMsg::Probe:
            if (entry.handler)
                return true;
            break;
        }
    }
    return false;
}
