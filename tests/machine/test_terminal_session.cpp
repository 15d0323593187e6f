// The terminal dialog without a window: its resource, its data exchange and its notification handler.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "terminal_fixture.h"

namespace
{

TEST(TerminalSession, ResourceHasTheCaptionSizeAndControlsInTabOrder)
{
    const DialogTemplate& t = CTerminalSession::Template();
    EXPECT_EQ(t.id, 130);
    EXPECT_STREQ(t.caption, "Vek Z80 Trainer's  terminal connection.");
    EXPECT_STREQ(t.fontFace, "MS Shell Dlg");
    EXPECT_EQ(t.pointSize, 8);
    EXPECT_EQ(t.cx, 283);
    EXPECT_EQ(t.cy, 146);

    // One row per control, holding only what the test compares. The tab stop is kept as a bool
    // because the loop tests that single style bit and ignores the rest.
    struct Expected
    {
        DialogItemKind kind;
        int id;
        std::string text;
        int x, y, cx, cy;
        bool tabStop;
    };
    // Rows are matched to the template by index, so their order is part of the expectation:
    // swapping two controls in the resource fails here even if each keeps its own values.
    const std::vector<Expected> expected = {
        {DialogItemKind::DefPushButton, 1, "OK", 166, 125, 50, 14, true},
        {DialogItemKind::PushButton, 2, "Cancel", 226, 125, 50, 14, true},
        {DialogItemKind::GroupBox, IDC_STATIC, "Intro", 7, 16, 269, 101, false},
        {DialogItemKind::StaticLeft, IDC_STATIC,
         "Stelle die IP-Adresse und den Port ein, an dem der Vek auf eine TELNET Verbindung warten soll. "
         "Dann öffne eine Telnetverbindung zum Vek. Klick auf OK, wenn Du so weit bist oder Cancel um "
         "jetzt keine Verbindung abzuwarten.",
         21, 28, 246, 39, false},
        {DialogItemKind::StaticCenter, IDC_STATIC, "IP-Adresse (0.0.0.0=ANY)", 55, 68, 99, 10, false},
        {DialogItemKind::StaticCenter, IDC_STATIC, "Port", 172, 67, 36, 10, false},
        {DialogItemKind::IPAddress, 1001, "", 61, 81, 100, 15, true},
        {DialogItemKind::StaticCenter, IDC_STATIC, ":", 165, 83, 14, 13, false},
        {DialogItemKind::Edit, 1002, "", 177, 81, 29, 16, true},
    };
    // ASSERT rather than EXPECT, because the loop indexes t.items by the length of the expected
    // table and would read past the end of a shorter template.
    ASSERT_EQ(t.items.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE(i);
        const DialogItem& item = t.items[i];
        const Expected& e = expected[i];
        EXPECT_EQ(item.kind, e.kind);
        EXPECT_EQ(item.id, e.id);
        EXPECT_EQ(item.text, e.text);
        EXPECT_EQ(item.x, e.x);
        EXPECT_EQ(item.y, e.y);
        EXPECT_EQ(item.cx, e.cx);
        EXPECT_EQ(item.cy, e.cy);
        EXPECT_EQ((item.style & WS_TABSTOP) != 0, e.tabStop);
    }
    // Item 8 is the port edit, the last row above. Comparing the whole style also catches extra
    // bits, which the tab stop check in the loop lets through.
    EXPECT_EQ(t.items[8].style, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL);
}

TEST(TerminalSession, LoadsAddressAndPortIntoTheControls)
{
    CTerminalSession dlg;
    // The first octet sits in the highest byte: C0.A8.01.02 is 192.168.1.2.
    dlg.m_ipAddress = 0xC0A80102;
    dlg.m_port = 65535;
    CValueControls controls;
    dlg.OnInitDialog(controls);
    EXPECT_EQ(controls.GetAddress(IDC_IPADDRESS), 0xC0A80102U);
    EXPECT_EQ(controls.GetDlgItemText(IDC_PORT), "65535");
}

TEST(TerminalSession, OkAcceptsOnlyAPortFromOneTo65535)
{
    struct Case
    {
        const char* text;
        bool accepted;
        unsigned port;       // when accepted
        const char* message; // when refused: nullptr for the range message
    };
    // Refusals come in two kinds. Text that yields an unsigned 32-bit number outside the range
    // gets the range message, so 4294967295 does; 4294967296 no longer fits and gets the parse
    // message, like signs, letters and inner blanks. 66770 guards against cutting to 16 bits
    // before the check: 66770 - 65536 = 1234 would pass as a valid port. Outer blanks and leading
    // zeros are accepted, and "0080" is read as decimal 80.
    const Case cases[] = {
        {"1234", true, 1234, ""},
        {"1", true, 1, ""},
        {"65535", true, 65535, ""},
        {" 80 ", true, 80, ""},
        {"0080", true, 80, ""},
        {"0", false, 0, nullptr},
        {"65536", false, 0, nullptr},
        {"66770", false, 0, nullptr},
        {"4294967295", false, 0, nullptr},
        {"4294967296", false, 0, MESSAGE_PARSE_UINT},
        {"", false, 0, MESSAGE_PARSE_UINT},
        {"   ", false, 0, MESSAGE_PARSE_UINT},
        {"abc", false, 0, MESSAGE_PARSE_UINT},
        {"-1", false, 0, MESSAGE_PARSE_UINT},
        {"+1", false, 0, MESSAGE_PARSE_UINT},
        {"12 34", false, 0, MESSAGE_PARSE_UINT},
        {"0x10", false, 0, MESSAGE_PARSE_UINT},
        {"1234x", false, 0, MESSAGE_PARSE_UINT},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // A new dialog and new controls for each case keep messages and focus from an earlier
        // refusal out of the later checks.
        CTerminalSession dlg;
        dlg.m_port = 1234;
        CValueControls controls;
        dlg.OnInitDialog(controls);
        controls.SetAddress(IDC_IPADDRESS, 0x0A000001);
        controls.SetDlgItemText(IDC_PORT, c.text);
        EXPECT_EQ(dlg.OnOK(controls), c.accepted);
        // Checked for refused ports too: the address has to reach the member even when the port
        // then makes OnOK return false.
        EXPECT_EQ(dlg.m_ipAddress, 0x0A000001U);
        if (c.accepted)
        {
            EXPECT_EQ(dlg.m_port, c.port);
            EXPECT_TRUE(controls.messages.empty());
            continue;
        }
        const std::string message = c.message ? c.message : MinMaxUIntMessage(1, 65535);
        // Comparing the whole list demands exactly one message, so a parse failure must not be
        // followed by a range message as well.
        EXPECT_EQ(controls.messages, std::vector<std::string>{message});
        EXPECT_EQ(controls.focus, IDC_PORT);
    }
    // The loop builds its expected range text with this same function, so only this literal pins
    // the actual wording.
    EXPECT_EQ(MinMaxUIntMessage(1, 65535), "Bitte eine ganze Zahl von 1 bis 65535 eingeben.");
}

TEST(TerminalSession, FieldChangedNotificationSetsResultZero)
{
    CTerminalSession dlg;
    NMIPADDRESS change{{IDC_IPADDRESS, IPN_FIELDCHANGED}, 2, 17};
    // 99 is a value the handler would not produce, so the zero below proves that it wrote the
    // result.
    LRESULT result = 99;
    EXPECT_TRUE(dlg.OnNotify(&change.hdr, &result));
    EXPECT_EQ(result, 0);
    // Same notification code but from the port control: the handler must also look at the control
    // id, return false and leave the result untouched.
    const NMHDR other{IDC_PORT, IPN_FIELDCHANGED};
    result = 99;
    EXPECT_FALSE(dlg.OnNotify(&other, &result));
    EXPECT_EQ(result, 99);
}

} // namespace
