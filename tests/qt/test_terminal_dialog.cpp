// The terminal dialog on Qt: layout, tab order, address fields, port validation, modal host and the wait.
#include <arpa/inet.h>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "machine/terminal_session.h"
#include "machine/trainer_doc.h"
#include "platform/qt/dialog_host.h"
#include "platform/socket.h"
#include "tests/support/wait_for.h"

namespace
{

constexpr uint32_t LOOPBACK = 0x7F000001;

// Runs `act` on the modal widget once one of type T is showing. Should none come within five seconds,
// the test fails and whatever modal widget there is gets closed, so that no test waits for ever.
template <class T> void WhenModal(std::function<void(T*)> act)
{
    auto* timer = new QTimer;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    QObject::connect(timer, &QTimer::timeout, [timer, deadline, act] {
        if (T* widget = dynamic_cast<T*>(QApplication::activeModalWidget()); widget && widget->isVisible())
        {
            timer->stop();
            timer->deleteLater();
            act(widget);
        }
        else if (std::chrono::steady_clock::now() > deadline)
        {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "no modal widget of the expected kind appeared";
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
        }
    });
    timer->start(10);
}

// Answers the next message box with OK and keeps its text.
void AcceptMessageBox(QString* text)
{
    WhenModal<QMessageBox>([text](QMessageBox* box) {
        *text = box->text();
        box->accept();
    });
}

QLineEdit* PortField(const CQtDialog& w)
{
    return qobject_cast<QLineEdit*>(w.Control(IDC_PORT));
}

CQtIPAddressCtrl* AddressControl(const CQtDialog& w)
{
    return dynamic_cast<CQtIPAddressCtrl*>(w.Control(IDC_IPADDRESS));
}

// Types the text key by key into whichever widget has the focus at each key.
void TypeIntoFocus(const char* text)
{
    for (; *text; ++text)
        QTest::keyClick(QApplication::focusWidget(), *text);
}

void ShowActive(QWidget& w)
{
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
}

// A session that counts the address control's notifications.
class CCountingSession : public CTerminalSession
{
public:
    bool OnNotify(const NMHDR* pNMHDR, LRESULT* pResult) override
    {
        if (pNMHDR->idFrom == IDC_IPADDRESS && pNMHDR->code == IPN_FIELDCHANGED)
            fields.push_back(reinterpret_cast<const NMIPADDRESS*>(pNMHDR)->iField);
        return CTerminalSession::OnNotify(pNMHDR, pResult);
    }
    std::vector<int> fields;
};

struct TerminalDialog : ::testing::Test
{
    CCountingSession dlg;

    TerminalDialog()
    {
        dlg.m_ipAddress = LOOPBACK;
        dlg.m_port = 1234;
    }
};

TEST_F(TerminalDialog, PlacesEveryControlInDialogUnitsOfItsFont)
{
    CQtDialog w(dlg);
    const DialogTemplate& t = CTerminalSession::Template();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Vek Z80 Trainer's  terminal connection."));
    const QSize base = CQtDialog::BaseUnits(CQtDialog::DialogFont(t));
    EXPECT_GE(base.width(), 4);
    EXPECT_LE(base.width(), 12);
    EXPECT_EQ(w.DialogToPixels(4, 8, 4, 8), QRect(base.width(), base.height(), base.width(), base.height()));
    // A horizontal unit is a quarter of the base width, a vertical one an eighth of the base height,
    // rounded to the nearest pixel: the 283 x 146 units of the dialog are 70.75 x 18.25 base units.
    const auto px = [&](double x, double y, double cx, double cy) {
        return QRect(qRound(x * base.width()), qRound(y * base.height()), qRound(cx * base.width()),
                     qRound(cy * base.height()));
    };
    EXPECT_EQ(w.size(), px(0, 0, 70.75, 18.25).size());
    EXPECT_EQ(w.minimumSize(), w.maximumSize());
    // The template's items in base units, in template order.
    const QRect expected[] = {
        px(41.5, 15.625, 12.5, 1.75),  // OK at 166, 125, 50 x 14
        px(56.5, 15.625, 12.5, 1.75),  // Cancel at 226, 125, 50 x 14
        px(1.75, 2, 67.25, 12.625),    // the group box at 7, 16, 269 x 101
        px(5.25, 3.5, 61.5, 4.875),    // the introduction at 21, 28, 246 x 39
        px(13.75, 8.5, 24.75, 1.25),   // the address label at 55, 68, 99 x 10
        px(43, 8.375, 9, 1.25),        // the port label at 172, 67, 36 x 10
        px(15.25, 10.125, 25, 1.875),  // the address at 61, 81, 100 x 15
        px(41.25, 10.375, 3.5, 1.625), // the colon at 165, 83, 14 x 13
        px(44.25, 10.125, 7.25, 2),    // the port at 177, 81, 29 x 16
    };
    ASSERT_EQ(t.items.size(), std::size(expected));

    for (std::size_t i = 0; i < t.items.size(); ++i)
    {
        const DialogItem& item = t.items[i];
        SCOPED_TRACE(item.text);
        QWidget* widget = w.Item(i);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->geometry(), expected[i]);
        EXPECT_EQ((widget->focusPolicy() & Qt::TabFocus) != 0, (item.style & WS_TABSTOP) != 0);
        const QString text = QString::fromUtf8(item.text);
        switch (item.kind)
        {
        case DialogItemKind::DefPushButton:
        case DialogItemKind::PushButton: {
            auto* button = qobject_cast<QPushButton*>(widget);
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->text(), text);
            EXPECT_EQ(button->isDefault(), item.kind == DialogItemKind::DefPushButton);
            break;
        }
        case DialogItemKind::GroupBox:
            ASSERT_NE(qobject_cast<QGroupBox*>(widget), nullptr);
            EXPECT_EQ(qobject_cast<QGroupBox*>(widget)->title(), text);
            break;
        case DialogItemKind::StaticLeft:
        case DialogItemKind::StaticCenter: {
            auto* label = qobject_cast<QLabel*>(widget);
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->text(), text);
            EXPECT_EQ(label->alignment() & Qt::AlignHorizontal_Mask,
                      item.kind == DialogItemKind::StaticCenter ? Qt::AlignHCenter : Qt::AlignLeft);
            // The text fits its rectangle.
            EXPECT_LE(label->heightForWidth(label->width()), label->height());
            break;
        }
        case DialogItemKind::IPAddress: ASSERT_NE(dynamic_cast<CQtIPAddressCtrl*>(widget), nullptr); break;
        case DialogItemKind::Edit:
            ASSERT_NE(qobject_cast<QLineEdit*>(widget), nullptr);
            EXPECT_TRUE(qobject_cast<QLineEdit*>(widget)->hasFrame());
            break;
        }
    }
}

TEST_F(TerminalDialog, OpensWithTheValuesAndTheFocusOnOk)
{
    dlg.m_ipAddress = 0xC0A80A01;
    CQtDialog w(dlg);
    ShowActive(w);
    CQtIPAddressCtrl* address = AddressControl(w);
    ASSERT_NE(address, nullptr);
    const char* fields[] = {"192", "168", "10", "1"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(address->Field(i)->text(), QString::fromLatin1(fields[i]));
    EXPECT_EQ(PortField(w)->text(), QStringLiteral("1234"));
    EXPECT_EQ(QApplication::focusWidget(), w.Control(IDOK));
}

TEST_F(TerminalDialog, TabVisitsOkCancelAddressAndPortInThatOrder)
{
    CQtDialog w(dlg);
    ShowActive(w);
    QWidget* const ok = w.Control(IDOK);
    QWidget* const cancel = w.Control(IDCANCEL);
    QWidget* const firstField = AddressControl(w)->Field(0);
    QWidget* const port = PortField(w);
    const std::vector<QWidget*> forward = {cancel, firstField, port, ok, cancel};
    for (QWidget* expected : forward)
    {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), expected);
    }
    const std::vector<QWidget*> backward = {ok, port, firstField, cancel};
    for (QWidget* expected : backward)
    {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        EXPECT_EQ(QApplication::focusWidget(), expected);
    }
    // From any field of the address the next stop is the port field.
    QTest::mouseClick(AddressControl(w)->Field(2), Qt::LeftButton);
    ASSERT_EQ(QApplication::focusWidget(), AddressControl(w)->Field(2));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), port);
}

TEST_F(TerminalDialog, AddressFieldsTakeZeroTo255AndMoveOnAtADot)
{
    CQtDialog w(dlg);
    ShowActive(w);
    CQtIPAddressCtrl* address = AddressControl(w);
    for (int i = 0; i < 4; ++i)
        address->Field(i)->clear();
    address->Field(0)->setFocus();
    TypeIntoFocus("10.0.255.2569");
    EXPECT_EQ(address->Field(0)->text(), QStringLiteral("10"));
    EXPECT_EQ(address->Field(1)->text(), QStringLiteral("0"));
    EXPECT_EQ(address->Field(2)->text(), QStringLiteral("255"));
    EXPECT_EQ(address->Field(3)->text(), QStringLiteral("25"));
    EXPECT_EQ(address->GetAddress(), 0x0A00FF19U);
    EXPECT_EQ(w.GetAddress(IDC_IPADDRESS), 0x0A00FF19U);
    // Every accepted keystroke told the dialog which field changed; the session answered 0.
    EXPECT_EQ(dlg.fields, (std::vector<int>{0, 0, 1, 2, 2, 2, 3, 3}));

    // A blank field counts as 0; Backspace in an empty field goes back to the one before.
    address->Field(3)->clear();
    address->Field(3)->setFocus();
    QTest::keyClick(address->Field(3), Qt::Key_Backspace);
    EXPECT_EQ(QApplication::focusWidget(), address->Field(2));
    EXPECT_EQ(address->GetAddress(), 0x0A00FF00U);
}

// What the fields read, joined by dots, a blank field as nothing.
QString FieldTexts(const CQtIPAddressCtrl* address)
{
    QStringList texts;
    for (int i = 0; i < 4; ++i)
        texts << address->Field(i)->text();
    return texts.join(QLatin1Char('.'));
}

// Sends the keys to whichever widget has the focus: characters as typed, and '\b' Backspace, '<' Home,
// '>' End, '{' Shift+Home, '}' Shift+End, '~' Ctrl+V.
void KeysIntoFocus(const char* keys)
{
    for (; *keys; ++keys)
    {
        QWidget* focus = QApplication::focusWidget();
        switch (*keys)
        {
        case '\b': QTest::keyClick(focus, Qt::Key_Backspace); break;
        case '<': QTest::keyClick(focus, Qt::Key_Home); break;
        case '>': QTest::keyClick(focus, Qt::Key_End); break;
        case '{': QTest::keyClick(focus, Qt::Key_Home, Qt::ShiftModifier); break;
        case '}': QTest::keyClick(focus, Qt::Key_End, Qt::ShiftModifier); break;
        case '~': QTest::keyClick(focus, Qt::Key_V, Qt::ControlModifier); break;
        default: QTest::keyClick(focus, *keys); break;
        }
    }
}

TEST_F(TerminalDialog, TheAddressFieldGivesTheAddressTheUserTyped)
{
    struct Case
    {
        const char* name;
        bool blank; // start with blank fields, else with the dialog's 127.0.0.1 and the first field selected
        const char* keys;
        const char* clipboard;
        const char* fields;
    };
    const Case cases[] = {
        {"three digits then a dot", false, "192.168.100.200", "", "192.168.100.200"},
        {"short fields", false, "127.0.0.1", "", "127.0.0.1"},
        {"three digits then a dot, blank", true, "192.168.100.200", "", "192.168.100.200"},
        {"no dots after full fields", false, "1921681001", "", "192.168.100.1"},
        {"spaces for dots", false, "10 0 0 1", "", "10.0.0.1"},
        {"only the first fields typed", false, "10.1", "", "10.1.0.1"},
        {"dots in an empty field do nothing", true, "..1.2", "", "1.2.."},
        {"out of range digits are refused", true, "256.1", "", "25.1.."},
        {"backspace back over a dot", false, "10.0.0.1\b\b\b5.7", "", "10.0.5.7"},
        {"backspace after a third digit takes the digit", false, "192\b5.1.2.3", "", "195.1.2.3"},
        {"home goes to the start of the address", false, "10.0.0.1<2", "", "210.0.0.1"},
        {"end goes to the end of the text", true, "1.2<>3.4", "", "1.23.4."},
        {"select a field and type over it", false, "10.0.0.1<}172.16", "", "172.16.0.1"},
        {"select back from the end of a field", true, "1.20{3", "", "1.3.."},
        {"paste a whole address", false, "~", "192.168.1.20", "192.168.1.20"},
        {"paste a whole address in a later field", true, "1.~", "10.0.0.7", "10.0.0.7"},
        {"paste the rest of an address", true, "10.~", "20.30", "10.20.30."},
        {"paste a number into a field", true, "1~", "72", "172..."},
        {"paste that is no address changes nothing", true, "1.2~", "3.x.4", "1.2.."},
        {"paste too long for the fields left", true, "1.2.3.~", "4.5", "1.2.3."},
    };
    CQtDialog w(dlg);
    ShowActive(w);
    CQtIPAddressCtrl* address = AddressControl(w);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        address->SetAddress(LOOPBACK);
        if (c.blank)
            for (int i = 0; i < 4; ++i)
                address->Field(i)->clear();
        // Entered with Tab, as a user does: the first field's text is selected.
        address->Field(0)->setFocus(Qt::TabFocusReason);
        address->Field(0)->selectAll();
        QGuiApplication::clipboard()->setText(QString::fromLatin1(c.clipboard));
        KeysIntoFocus(c.keys);
        EXPECT_EQ(FieldTexts(address).toStdString(), c.fields);
        uint32_t expected = 0;
        for (const QString& part : QString::fromLatin1(c.fields).split(QLatin1Char('.')))
            expected = (expected << 8) | part.toUInt();
        EXPECT_EQ(w.GetAddress(IDC_IPADDRESS), expected);
    }
}

TEST_F(TerminalDialog, ABadPortIsReportedAndKeepsTheDialogOpen)
{
    struct Case
    {
        const char* port;
        QString message;
    };
    const Case cases[] = {
        {"66770", QString::fromStdString(MinMaxUIntMessage(1, 65535))},
        {"0", QString::fromStdString(MinMaxUIntMessage(1, 65535))},
        {"12a", QString::fromUtf8(MESSAGE_PARSE_UINT)},
        {"", QString::fromUtf8(MESSAGE_PARSE_UINT)},
    };
    CQtDialog w(dlg);
    ShowActive(w);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.port);
        PortField(w)->setText(QString::fromLatin1(c.port));
        QString message;
        AcceptMessageBox(&message);
        QTest::mouseClick(qobject_cast<QPushButton*>(w.Control(IDOK)), Qt::LeftButton);
        EXPECT_EQ(message, c.message);
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(w.result(), QDialog::Rejected);
        EXPECT_EQ(w.focusWidget(), PortField(w));
        EXPECT_EQ(PortField(w)->selectedText(), PortField(w)->text());
    }
    PortField(w)->setText(QStringLiteral("4321"));
    AddressControl(w)->SetAddress(0x0A000002);
    QTest::mouseClick(qobject_cast<QPushButton*>(w.Control(IDOK)), Qt::LeftButton);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.m_port, 4321U);
    EXPECT_EQ(dlg.m_ipAddress, 0x0A000002U);
}

TEST_F(TerminalDialog, TheHostReturnsOkOrCancelAndCancelKeepsTheData)
{
    CQtDialogHost host;
    const auto editThen = [](int button) {
        WhenModal<CQtDialog>([button](CQtDialog* w) {
            PortField(*w)->setText(QStringLiteral("999"));
            AddressControl(*w)->SetAddress(0x0A000003);
            QTest::mouseClick(qobject_cast<QPushButton*>(w->Control(button)), Qt::LeftButton);
        });
    };
    editThen(IDCANCEL);
    EXPECT_EQ(host.DoModal(dlg), IDCANCEL);
    EXPECT_EQ(dlg.m_port, 1234U);
    EXPECT_EQ(dlg.m_ipAddress, LOOPBACK);

    editThen(IDOK);
    EXPECT_EQ(host.DoModal(dlg), IDOK);
    EXPECT_EQ(dlg.m_port, 999U);
    EXPECT_EQ(dlg.m_ipAddress, 0x0A000003U);
}

// A listening socket on a free loopback port.
struct Listener
{
    CSocketHandle socket{SocketCreateTcp()};
    uint16_t port = 0;
    Listener()
    {
        EXPECT_TRUE(SocketBind(socket.Get(), LOOPBACK, 0));
        EXPECT_TRUE(SocketListen(socket.Get()));
        port = SocketLocalPort(socket.Get());
    }
};

int ConnectTo(uint16_t port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(LOOPBACK);
    to.sin_port = htons(port);
    EXPECT_EQ(::connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    return s;
}

TEST(SocketWait, EndsWhenAClientConnectsAndKeepsTheEventLoopRunning)
{
    Listener listener;
    CQtDialogHost host;
    // The client connects only from the third tick of a timer: the wait ends only if the event loop
    // keeps running while the box shows.
    int ticks = 0;
    int client = -1;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (++ticks == 3)
            client = ConnectTo(listener.port);
    });
    QString text, title;
    WhenModal<QDialog>([&](QDialog* box) {
        text = box->findChild<QLabel*>()->text();
        title = box->windowTitle();
        EXPECT_EQ(box->objectName(), QString::fromLatin1(CQtDialogHost::WAIT_BOX_NAME));
        ticker.start(5);
    });
    EXPECT_EQ(host.WaitReadable(listener.socket.Get(), "Caption", "Warte"), CDialogHost::WaitResult::Ready);
    EXPECT_EQ(text, QStringLiteral("Warte"));
    EXPECT_EQ(title, QStringLiteral("Caption"));
    EXPECT_GE(ticks, 3);
    CSocketHandle accepted(SocketAccept(listener.socket.Get()));
    EXPECT_TRUE(accepted.IsValid());
    ::close(client);
}

TEST(SocketWait, CancelGivesUp)
{
    Listener listener;
    CQtDialogHost host;
    WhenModal<QDialog>(
        [](QDialog* box) { QTest::mouseClick(box->findChild<QPushButton*>(), Qt::LeftButton); });
    EXPECT_EQ(host.WaitReadable(listener.socket.Get(), "", ""), CDialogHost::WaitResult::Cancelled);
    EXPECT_EQ(host.WaitReadable(INVALID_SOCKET, "", ""), CDialogHost::WaitResult::Failed);
}

// The whole Terminal command with the Qt dialogs: a wrong port is refused, the user gives up the first
// wait, comes back to the dialog and connects.
TEST(TerminalCommandOnQt, AsksWaitsAndConnects)
{
    uint16_t port = 0;
    {
        Listener probe;
        port = probe.port;
    }
    CVekTrainerDoc doc;
    CQtDialogHost host;
    doc.SetDialogHost(&host);
    int client = -1;
    QString message;
    const auto okWithPort = [](const QString& text) {
        return [text](CQtDialog* w) {
            PortField(*w)->setText(text);
            QTest::mouseClick(qobject_cast<QPushButton*>(w->Control(IDOK)), Qt::LeftButton);
        };
    };
    WhenModal<CQtDialog>([&](CQtDialog* w) {
        AcceptMessageBox(&message);
        okWithPort(QStringLiteral("66770"))(w);
        okWithPort(QString::number(port))(w);
        // The wait box: give up once, then connect at the second try.
        WhenModal<QDialog>([&](QDialog* box) {
            QTest::mouseClick(box->findChild<QPushButton*>(), Qt::LeftButton);
            WhenModal<CQtDialog>([&](CQtDialog* again) {
                EXPECT_EQ(PortField(*again)->text(), QString::number(port));
                okWithPort(QString::number(port))(again);
                WhenModal<QDialog>([&](QDialog*) { client = ConnectTo(port); });
            });
        });
    });
    doc.OpenTerminal();
    EXPECT_EQ(message, QString::fromStdString(MinMaxUIntMessage(1, 65535)));
    EXPECT_TRUE(doc.IsTerminalConnected());
    EXPECT_EQ(doc.GetTerminalPort(), port);
    EXPECT_EQ(doc.GetTerminalAddress(), LOOPBACK);
    ASSERT_GE(client, 0);
    ASSERT_EQ(::send(client, "A", 1, 0), 1);
    EXPECT_TRUE(WaitFor([&] { return doc.InPort(CVekTrainerDoc::PORT_SERIAL_STATUS) == 0x03; }));
    EXPECT_EQ(doc.InPort(CVekTrainerDoc::PORT_SERIAL_DATA), 'A');
    ::close(client);
}

} // namespace
