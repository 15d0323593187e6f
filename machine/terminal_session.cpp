// The dialog that asks where the trainer waits for its terminal: its resource and its data exchange.
#include "machine/terminal_session.h"

#include <array>

namespace
{

// clang-format off
constexpr std::array<DialogItem, 9> TERMINAL_ITEMS = {{
    {DialogItemKind::DefPushButton, IDOK,          "OK",                       166, 125,  50,  14, WS_TABSTOP},
    {DialogItemKind::PushButton,    IDCANCEL,      "Cancel",                   226, 125,  50,  14, WS_TABSTOP},
    {DialogItemKind::GroupBox,      IDC_STATIC,    "Intro",                      7,  16, 269, 101, 0},
    {DialogItemKind::StaticLeft,    IDC_STATIC,
     "Stelle die IP-Adresse und den Port ein, an dem der Vek auf eine TELNET Verbindung warten soll. "
     "Dann öffne eine Telnetverbindung zum Vek. Klick auf OK, wenn Du so weit bist oder Cancel "
     "um jetzt keine Verbindung abzuwarten.",                                21,  28, 246,  39, 0},
    {DialogItemKind::StaticCenter,  IDC_STATIC,    "IP-Adresse (0.0.0.0=ANY)",  55,  68,  99,  10, 0},
    {DialogItemKind::StaticCenter,  IDC_STATIC,    "Port",                     172,  67,  36,  10, 0},
    {DialogItemKind::IPAddress,     IDC_IPADDRESS, "",                          61,  81, 100,  15, WS_TABSTOP},
    {DialogItemKind::StaticCenter,  IDC_STATIC,    ":",                        165,  83,  14,  13, 0},
    {DialogItemKind::Edit,          IDC_PORT,      "",                         177,  81,  29,  16,
     WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL},
}};
// clang-format on

constexpr DialogTemplate TERMINAL_DIALOG = {
    IDD_TERMINAL, "Vek Z80 Trainer's  terminal connection.", "MS Shell Dlg", 8, 283, 146, TERMINAL_ITEMS,
};

} // namespace

// Address and port start at 0 here, so OpenTerminal copies the document's values in before it
// shows the dialog.
CTerminalSession::CTerminalSession() : CDialog(TERMINAL_DIALOG) {}

// Static because WaitForTerminal also takes the caption from here for its waiting message, with no
// dialog object at hand.
const DialogTemplate& CTerminalSession::Template()
{
    return TERMINAL_DIALOG;
}

bool CTerminalSession::OnNotify(const NMHDR* pNMHDR, LRESULT* pResult)
{
    // Control and code must both match; a null header or any other notification goes on to the
    // base class.
    if (pNMHDR && pNMHDR->idFrom == IDC_IPADDRESS && pNMHDR->code == IPN_FIELDCHANGED)
    {
        OnIpnFieldchangedIpaddress(pNMHDR, pResult);
        return true;
    }
    return CDialog::OnNotify(pNMHDR, pResult);
}

// Answers 0 whichever field changed. The address itself is picked up later, in DoDataExchange.
void CTerminalSession::OnIpnFieldchangedIpaddress(const NMHDR*, LRESULT* pResult)
{
    *pResult = 0;
}

void CTerminalSession::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_IPAddress(pDX, IDC_IPADDRESS, m_ipAddress);
    DDX_Text(pDX, IDC_PORT, m_port);
    // Comes after the port's transfer because it tests the value now in m_port. WaitForTerminal
    // keeps only the low 16 bits, so without this limit 70000 would end up as port 4464.
    DDV_MinMaxUInt(pDX, m_port, PORT_MIN, PORT_MAX);
}
