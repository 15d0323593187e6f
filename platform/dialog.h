// Modal dialogs: their templates, their data exchange with the controls, and the host that shows them.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

#include "platform/socket.h"

// Results of a modal dialog: the number of the push button that ended it.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
// The number of controls that nothing refers to (static texts, group boxes).
constexpr int IDC_STATIC = -1;

// The kinds of control a dialog template places.
enum class DialogItemKind
{
    DefPushButton, // the push button that Enter presses
    PushButton,
    GroupBox,
    StaticLeft, // static text, left-aligned, broken into lines at word boundaries
    StaticCenter,
    IPAddress, // four number fields of 0 to 255, shown with dots between them
    Edit,      // single-line edit field
};

// Style bits of a dialog item beyond its kind.
constexpr unsigned WS_TABSTOP = 0x0001;
constexpr unsigned WS_BORDER = 0x0002;
constexpr unsigned ES_AUTOHSCROLL = 0x0004; // the text scrolls sideways instead of stopping at the edge

// One control of a dialog template. Position and size are in dialog units: a quarter of the dialog
// font's average character width across, an eighth of its height down.
struct DialogItem
{
    DialogItemKind kind;
    int id;
    const char* text;
    int x, y, cx, cy;
    unsigned style;
};

// A dialog as its resource describes it. The items are listed in their tab order: Tab visits those
// with WS_TABSTOP in this order and the first of them has the focus when the dialog opens.
struct DialogTemplate
{
    int id;
    const char* caption;
    const char* fontFace;
    int pointSize;
    int cx, cy; // client area in dialog units
    std::span<const DialogItem> items;
};

// The controls of a dialog that is being shown, as its data exchange reaches them. The host implements
// it; tests use a table of texts. Window thread.
class CDialogControls
{
public:
    virtual std::string GetDlgItemText(int id) const = 0;
    virtual void SetDlgItemText(int id, const std::string& text) = 0;
    // The address an IP address control holds, in host byte order with the first field in the top byte;
    // a blank field counts as 0.
    virtual uint32_t GetAddress(int id) const = 0;
    virtual void SetAddress(int id, uint32_t address) = 0;
    // Moves the focus to a control, with its text selected where it has one.
    virtual void GotoDlgCtrl(int id) = 0;
    // Tells the user about a bad entry, in a message box with an OK button.
    virtual void MessageBox(const std::string& text) = 0;

protected:
    ~CDialogControls() = default;
};

// The header of a control's notification to its dialog.
struct NMHDR
{
    int idFrom;
    int code;
};
// A field of an IP address control has been changed by the user.
constexpr int IPN_FIELDCHANGED = -860;
struct NMIPADDRESS
{
    NMHDR hdr;
    int iField; // 0 to 3, from the left
    int iValue; // the field's value, or -1 while it is blank
};
using LRESULT = long;

// Raised by the data exchange when a control holds a bad entry; UpdateData catches it.
class CDataExchangeFailure : public std::runtime_error
{
public:
    CDataExchangeFailure(int id, const std::string& message) : std::runtime_error(message), m_nID(id) {}
    int m_nID; // the control with the bad entry
};

// One pass of a dialog's data exchange: from the data into the controls, or from the controls into the
// data with validation.
class CDataExchange
{
public:
    CDataExchange(CDialogControls& controls, bool saveAndValidate)
        : m_bSaveAndValidate(saveAndValidate), m_controls(controls)
    {
    }
    // Ends the exchange: the dialog stays open with the focus on the control and the message shown.
    [[noreturn]] void Fail(int id, const std::string& message) const
    {
        throw CDataExchangeFailure(id, message);
    }

    const bool m_bSaveAndValidate;
    CDialogControls& m_controls;
    int m_nIDLastControl = IDC_STATIC; // the control of the latest DDX step, which a DDV step checks
};

// The messages of the exchange steps below.
inline constexpr const char* MESSAGE_PARSE_UINT = "Bitte eine ganze Zahl ohne Vorzeichen eingeben.";
// Formats the range message of DDV_MinMaxUInt.
std::string MinMaxUIntMessage(unsigned minValue, unsigned maxValue);

// An edit field as an unsigned decimal number: digits only, blanks around them allowed, at most the
// largest unsigned value.
void DDX_Text(CDataExchange* pDX, int id, unsigned& value);
// An IP address control as a 32-bit address in host byte order.
void DDX_IPAddress(CDataExchange* pDX, int id, uint32_t& value);
// After a DDX step: the value saved from that step's control must lie in [minValue, maxValue].
void DDV_MinMaxUInt(CDataExchange* pDX, unsigned value, unsigned minValue, unsigned maxValue);
// Reads an unsigned decimal number the way DDX_Text does; false for anything else.
bool ParseUnsigned(const std::string& text, unsigned* value);

// A dialog keeps its data in members and exchanges them with the controls in DoDataExchange, so that its
// behaviour can be tested without any window. A CDialogHost shows it.
class CDialog
{
public:
    explicit CDialog(const DialogTemplate& dialogTemplate) : m_template(dialogTemplate) {}
    virtual ~CDialog() = default;

    const DialogTemplate& GetTemplate() const { return m_template; }

    // The controls exist: fills them from the data. The focus then goes to the first tab stop.
    virtual void OnInitDialog(CDialogControls& controls);
    // OK was pressed: takes the data from the controls. False keeps the dialog open (a bad entry).
    virtual bool OnOK(CDialogControls& controls);
    // A control's notification. Returns true when the dialog handled it and set *pResult.
    virtual bool OnNotify(const NMHDR* pNMHDR, LRESULT* pResult);

    // Runs the data exchange in one direction. A bad entry is shown to the user, the focus goes to its
    // control, and the result is false; the data saved before the bad entry keeps its new value.
    bool UpdateData(CDialogControls& controls, bool saveAndValidate = true);

protected:
    virtual void DoDataExchange(CDataExchange* pDX) { (void)pDX; }

private:
    const DialogTemplate& m_template;
};

// Shows dialogs and modal waits above the program's main window and keeps the windows alive meanwhile:
// they repaint, posted commands run, and the processor thread goes on. Window thread.
class CDialogHost
{
public:
    virtual ~CDialogHost() = default;

    // Shows the dialog modally until OK (accepted by CDialog::OnOK) or Cancel; returns IDOK or IDCANCEL.
    virtual int DoModal(CDialog& dialog) = 0;

    enum class WaitResult
    {
        Ready,     // the socket has become readable; for a listening socket, a client is waiting
        Cancelled, // the user gave up waiting
        Failed,    // the socket cannot be waited for
    };
    // Shows `text` in a small modal box with a Cancel button until the socket becomes readable or the
    // user presses Cancel (or closes the box).
    virtual WaitResult WaitReadable(SOCKET s, const std::string& caption, const std::string& text) = 0;
};
