// The dialog that asks where the trainer waits for its terminal: an IPv4 address and a TCP port.
#pragma once

#include <cstdint>

#include "platform/dialog.h"

constexpr int IDD_TERMINAL = 130;
constexpr int IDC_IPADDRESS = 1001;
constexpr int IDC_PORT = 1002;

// Dialog 130. The address is kept in host byte order with the first number of the dotted form in the top
// byte. The port field must hold a decimal number from 1 to 65535: a larger one would otherwise wrap to a
// port nobody asked for, and 0 would let the system pick one nobody knows.
class CTerminalSession : public CDialog
{
public:
    static constexpr unsigned PORT_MIN = 1;
    static constexpr unsigned PORT_MAX = 65535;

    CTerminalSession();

    // The dialog resource: caption, font, size and the controls in their tab order.
    static const DialogTemplate& Template();

    bool OnNotify(const NMHDR* pNMHDR, LRESULT* pResult) override;
    // A field of the address control has changed; nothing depends on it.
    void OnIpnFieldchangedIpaddress(const NMHDR* pNMHDR, LRESULT* pResult);

    unsigned m_port = 0;
    uint32_t m_ipAddress = 0;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
};
