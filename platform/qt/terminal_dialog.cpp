// Qt dialogs built from dialog templates, the IPv4 address control and the modal wait for a socket.
#include "platform/qt/terminal_dialog.h"

#include <algorithm>

#include <QAbstractButton>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSocketNotifier>
#include <QVBoxLayout>

namespace
{

// a * b / c, rounded to the nearest integer.
int MulDiv(int a, int b, int c)
{
    // Adding half the divisor before the division rounds to nearest for values that are not
    // negative: 10 * 7 / 4 is 17.5 and gives 72 / 4 = 18.
    return (a * b + c / 2) / c;
}

QString ToQString(const char* text)
{
    return QString::fromUtf8(text);
}

} // namespace

CQtIPAddressCtrl::CQtIPAddressCtrl(QWidget* parent) : QFrame(parent)
{
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    // 0 to 255 without leading zeros, or blank; anything else is refused as it is typed.
    const QRegularExpression byte(QStringLiteral("(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])?"));
    for (std::size_t i = 0; i < m_fields.size(); ++i)
    {
        QLineEdit* field = new QLineEdit(this);
        field->setFrame(false);
        field->setAlignment(Qt::AlignCenter);
        field->setMaxLength(3);
        field->setValidator(new QRegularExpressionValidator(byte, field));
        // One tab stop for the whole control: only the first field takes the focus from Tab.
        field->setFocusPolicy(i == 0 ? Qt::StrongFocus : Qt::ClickFocus);
        field->installEventFilter(this);
        const int index = static_cast<int>(i);
        // textEdited comes only from the user's editing, not from setText, so SetAddress neither
        // moves the focus nor calls m_onFieldChanged.
        connect(field, &QLineEdit::textEdited, this, [this, index](const QString& text) {
            // The cursor must stand behind the third digit: completing a number by inserting a
            // digit at its start or middle leaves the focus where it is.
            if (index < 3 && text.size() == 3 &&
                m_fields[static_cast<std::size_t>(index)]->cursorPosition() == 3)
                MoveToField(index + 1, true);
            // Runs after a possible move, but still reports the field that was edited, not the one
            // that now has the focus.
            if (m_onFieldChanged)
                m_onFieldChanged(index, text.isEmpty() ? -1 : text.toInt());
        });
        m_fields[i] = field;
    }
    for (QLabel*& dot : m_dots)
    {
        dot = new QLabel(QStringLiteral("."), this);
        dot->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    }
    setFocusPolicy(Qt::StrongFocus);
    // Giving the focus to the control as a whole puts it into the first field.
    setFocusProxy(m_fields[0]);
}

uint32_t CQtIPAddressCtrl::GetAddress() const
{
    uint32_t address = 0;
    // Each step shifts the earlier fields up by one byte, so 192, 168, 1 and 10 become 0xC0A8010A.
    // A blank text converts to 0.
    for (const QLineEdit* field : m_fields)
        address = (address << 8) | static_cast<uint32_t>(field->text().toUInt() & 0xFF);
    return address;
}

void CQtIPAddressCtrl::SetAddress(uint32_t address)
{
    // The shifts are 24, 16, 8 and 0, so 0x0A000001 fills the fields with 10, 0, 0 and 1.
    for (std::size_t i = 0; i < m_fields.size(); ++i)
        m_fields[i]->setText(QString::number((address >> (24 - 8 * i)) & 0xFF));
}

// Returns -1 for an object that is none of the four fields, which eventFilter uses to pass foreign
// events on.
int CQtIPAddressCtrl::FieldIndex(QObject* watched) const
{
    for (std::size_t i = 0; i < m_fields.size(); ++i)
        if (m_fields[i] == watched)
            return static_cast<int>(i);
    return -1;
}

void CQtIPAddressCtrl::MoveToField(int index, bool selectAll)
{
    // A move beyond either end does nothing.
    if (index < 0 || index > 3)
        return;
    QLineEdit* field = m_fields[static_cast<std::size_t>(index)];
    field->setFocus(Qt::OtherFocusReason);
    if (selectAll)
        field->selectAll();
}

// Sees the key presses of the fields before the fields do. Returning true consumes the key;
// everything else goes on to the line edit and its validator.
bool CQtIPAddressCtrl::eventFilter(QObject* watched, QEvent* event)
{
    const int index = FieldIndex(watched);
    if (index < 0 || event->type() != QEvent::KeyPress)
        return QFrame::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    QLineEdit* field = m_fields[static_cast<std::size_t>(index)];
    // With text selected neither flag holds, so Backspace deletes the selection and the arrows act
    // within the field. In a blank field both hold, and the arrows leave it in either direction.
    const bool atStart = field->cursorPosition() == 0 && !field->hasSelectedText();
    const bool atEnd = field->cursorPosition() == field->text().size() && !field->hasSelectedText();
    if ((key->text() == QStringLiteral(".") || key->text() == QStringLiteral(" ")) && index < 3)
    {
        // A separator in a blank field is swallowed without moving. In the last field it is not
        // handled here and the validator refuses it.
        if (!field->text().isEmpty())
            MoveToField(index + 1, true);
        return true;
    }
    if ((key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Left) && atStart && index > 0)
    {
        // Only the cursor moves, to the end of the previous field. Its last digit goes with the
        // next Backspace.
        MoveToField(index - 1, false);
        m_fields[static_cast<std::size_t>(index - 1)]->end(false);
        return true;
    }
    if (key->key() == Qt::Key_Right && atEnd && index < 3)
    {
        MoveToField(index + 1, false);
        m_fields[static_cast<std::size_t>(index + 1)]->home(false);
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

void CQtIPAddressCtrl::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // Four equal fields inside the frame, a dot in each of the three gaps.
    const QRect inner = contentsRect();
    const int dotWidth = std::max(4, fontMetrics().horizontalAdvance(QLatin1Char('.')) + 2);
    // With 140 pixels inside the frame and dots of 4, each field gets (140 - 12) / 4 = 32. A
    // remainder of up to 3 pixels stays free at the right.
    const int fieldWidth = std::max(1, (inner.width() - 3 * dotWidth) / 4);
    int x = inner.left();
    for (std::size_t i = 0; i < m_fields.size(); ++i)
    {
        m_fields[i]->setGeometry(x, inner.top(), fieldWidth, inner.height());
        x += fieldWidth;
        if (i < m_dots.size())
        {
            // The label ends a fifth above the bottom, which lifts its bottom-aligned dot towards
            // the baseline of the digits.
            m_dots[i]->setGeometry(x, inner.top(), dotWidth, inner.height() - inner.height() / 5);
            x += dotWidth;
        }
    }
}

// The order matters: the font gives the base units, these give every size and position, and all
// items must exist before OnInitDialog reaches them. The CDialog is held by reference and must
// outlive the window.
CQtDialog::CQtDialog(CDialog& dialog, QWidget* parent) : QDialog(parent), m_dialog(dialog)
{
    const DialogTemplate& t = dialog.GetTemplate();
    const QFont font = DialogFont(t);
    setFont(font);
    m_baseUnits = BaseUnits(font);
    setWindowTitle(ToQString(t.caption));
    setFixedSize(DialogToPixels(0, 0, t.cx, t.cy).size());
    for (const DialogItem& item : t.items)
    {
        QWidget* widget = CreateItem(item);
        widget->setGeometry(DialogToPixels(item.x, item.y, item.cx, item.cy));
        if (!(item.style & WS_TABSTOP))
            widget->setFocusPolicy(Qt::NoFocus);
        // One widget per template item in the same order: Control and the tab order use a template
        // index directly in m_items.
        m_items.push_back(widget);
    }
    // The first data exchange, which fills the controls. The focus is set afterwards, so where the
    // template has a tab stop, a focus chosen in here does not last.
    m_dialog.OnInitDialog(*this);
    // The first tab stop has the focus when the dialog opens.
    for (std::size_t i = 0; i < t.items.size(); ++i)
        if (t.items[i].style & WS_TABSTOP)
        {
            m_items[i]->setFocus(Qt::OtherFocusReason);
            break;
        }
}

QFont CQtDialog::DialogFont(const DialogTemplate& dialogTemplate)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // This face name keeps the system's family, while another one replaces it. The point size
    // comes from the template in both cases.
    if (QString::fromUtf8(dialogTemplate.fontFace) != QStringLiteral("MS Shell Dlg"))
        font.setFamily(ToQString(dialogTemplate.fontFace));
    font.setPointSize(dialogTemplate.pointSize);
    return font;
}

QSize CQtDialog::BaseUnits(const QFont& font)
{
    const QFontMetrics metrics(font);
    const int letters =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The mean width of the 52 letters, rounded: a total of 390 gives 390 / 26 = 15, then 16 / 2 =
    // 8 for a mean of 7.5.
    return {(letters / 26 + 1) / 2, metrics.height()};
}

QRect CQtDialog::DialogToPixels(int x, int y, int cx, int cy) const
{
    const int bx = m_baseUnits.width(), by = m_baseUnits.height();
    // A horizontal unit is a quarter of the average character width, a vertical one an eighth of
    // the font height. With a base of 7 by 16, a size of 50 by 14 units becomes 88 by 28 pixels.
    return {MulDiv(x, bx, 4), MulDiv(y, by, 8), MulDiv(cx, bx, 4), MulDiv(cy, by, 8)};
}

// Makes the widget for one template item as a child of the dialog, which deletes it. The
// constructor sets its position and focus policy afterwards.
QWidget* CQtDialog::CreateItem(const DialogItem& item)
{
    const QString text = ToQString(item.text);
    switch (item.kind)
    {
    case DialogItemKind::DefPushButton:
    case DialogItemKind::PushButton: {
        auto* button = new QPushButton(text, this);
        button->setDefault(item.kind == DialogItemKind::DefPushButton);
        // Only these two numbers close the dialog. OK goes through the accept override and so
        // through OnOK; other buttons get no action here.
        if (item.id == IDOK)
            connect(button, &QPushButton::clicked, this, &CQtDialog::accept);
        else if (item.id == IDCANCEL)
            connect(button, &QPushButton::clicked, this, &CQtDialog::reject);
        return button;
    }
    case DialogItemKind::GroupBox: return new QGroupBox(text, this);
    case DialogItemKind::StaticLeft:
    case DialogItemKind::StaticCenter: {
        auto* label = new QLabel(text, this);
        // Characters such as '<' in the template's text appear as they are instead of being read
        // as markup.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setAlignment((item.kind == DialogItemKind::StaticCenter ? Qt::AlignHCenter : Qt::AlignLeft) |
                            Qt::AlignTop);
        return label;
    }
    case DialogItemKind::IPAddress: {
        auto* control = new CQtIPAddressCtrl(this);
        const int id = item.id;
        // Turns a field change into the notification that a CDialog expects. The structure lives
        // on the stack, so it is valid only during OnNotify, and the result is not used.
        control->m_onFieldChanged = [this, id](int field, int value) {
            NMIPADDRESS change{{id, IPN_FIELDCHANGED}, field, value};
            LRESULT result = 0;
            m_dialog.OnNotify(&change.hdr, &result);
        };
        return control;
    }
    case DialogItemKind::Edit: {
        auto* edit = new QLineEdit(text, this);
        edit->setFrame((item.style & WS_BORDER) != 0);
        return edit;
    }
    }
    // A kind not handled above still gets an empty widget, which keeps m_items in step with the
    // template.
    return new QWidget(this);
}

QWidget* CQtDialog::Control(int id) const
{
    // Several items may carry this number, so it identifies none of them. For other numbers the
    // first match in the template counts.
    if (id == IDC_STATIC)
        return nullptr;
    const auto& items = m_dialog.GetTemplate().items;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].id == id)
            return m_items[i];
    return nullptr;
}

// An unknown number, or a control of another kind such as the address control, gives an empty
// string, because qobject_cast passes null through. A button's text includes its '&' mnemonic.
std::string CQtDialog::GetDlgItemText(int id) const
{
    QWidget* widget = Control(id);
    QString text;
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        text = edit->text();
    else if (auto* button = qobject_cast<QAbstractButton*>(widget))
        text = button->text();
    else if (auto* label = qobject_cast<QLabel*>(widget))
        text = label->text();
    else if (auto* group = qobject_cast<QGroupBox*>(widget))
        text = group->title();
    return text.toStdString();
}

void CQtDialog::SetDlgItemText(int id, const std::string& text)
{
    QWidget* widget = Control(id);
    const QString value = QString::fromStdString(text);
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        edit->setText(value);
    else if (auto* button = qobject_cast<QAbstractButton*>(widget))
        button->setText(value);
    else if (auto* label = qobject_cast<QLabel*>(widget))
        label->setText(value);
    else if (auto* group = qobject_cast<QGroupBox*>(widget))
        group->setTitle(value);
}

uint32_t CQtDialog::GetAddress(int id) const
{
    // dynamic_cast goes by the C++ type and needs no Q_OBJECT in the class, unlike qobject_cast. A
    // missing or different control reads as address 0.
    const auto* control = dynamic_cast<CQtIPAddressCtrl*>(Control(id));
    return control ? control->GetAddress() : 0;
}

void CQtDialog::SetAddress(int id, uint32_t address)
{
    if (auto* control = dynamic_cast<CQtIPAddressCtrl*>(Control(id)))
        control->SetAddress(address);
}

void CQtDialog::GotoDlgCtrl(int id)
{
    QWidget* widget = Control(id);
    if (!widget)
        return;
    // For an address control the focus proxy passes this on to its first field. Only a plain edit
    // field has its text selected as well.
    widget->setFocus(Qt::OtherFocusReason);
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        edit->selectAll();
}

void CQtDialog::MessageBox(const std::string& text)
{
    QMessageBox::warning(this, QGuiApplication::applicationDisplayName(), QString::fromStdString(text));
}

void CQtDialog::accept()
{
    // OnOK takes the data over from the controls. If it returns false, the base accept is not
    // called and the event loop in DoModal goes on.
    if (m_dialog.OnOK(*this))
        QDialog::accept();
}

bool CQtDialog::focusNextPrevChild(bool next)
{
    const auto& items = m_dialog.GetTemplate().items;
    std::vector<std::size_t> stops;
    // Collected anew on each Tab, so controls that were disabled or hidden meanwhile are skipped.
    for (std::size_t i = 0; i < items.size(); ++i)
        if ((items[i].style & WS_TABSTOP) && m_items[i]->isEnabled() && m_items[i]->isVisibleTo(this))
            stops.push_back(i);
    if (stops.empty())
        return QDialog::focusNextPrevChild(next);
    const QWidget* focus = focusWidget();
    const std::size_t n = stops.size();
    // Used when the focus is on none of the stops: forwards starts at the first, backwards at the
    // last.
    std::size_t target = next ? 0 : n - 1;
    // The focus may sit in a field inside the address control, hence the ancestor test. Adding n -
    // 1 steps back without going below zero: of three stops, backwards from 0 gives (0 + 2) % 3 =
    // 2.
    for (std::size_t p = 0; p < n; ++p)
        if (m_items[stops[p]] == focus || m_items[stops[p]]->isAncestorOf(focus))
            target = (p + (next ? 1 : n - 1)) % n;
    m_items[stops[target]]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

int CQtDialogHost::DoModal(CDialog& dialog)
{
    CQtDialog window(dialog, m_pParent);
    // Escape and closing the window count as IDCANCEL. IDOK means that OnOK has already accepted
    // the data.
    return window.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

CDialogHost::WaitResult CQtDialogHost::WaitReadable(SOCKET s, const std::string& caption,
                                                    const std::string& text)
{
    // Asks once without waiting, so a socket that is already readable shows no box and an invalid
    // or failing one is reported at once. Only the answer 0 goes on to the wait.
    switch (s == INVALID_SOCKET ? -1 : SocketWaitReadable(s, 0))
    {
    case 1: return WaitResult::Ready;
    case 0: break;
    default: return WaitResult::Failed;
    }
    QDialog box(m_pParent);
    box.setObjectName(QString::fromLatin1(WAIT_BOX_NAME));
    box.setWindowTitle(QString::fromStdString(caption));
    auto* layout = new QVBoxLayout(&box);
    auto* label = new QLabel(QString::fromStdString(text), &box);
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), &box);
    layout->addWidget(cancel, 0, Qt::AlignHCenter);
    QObject::connect(cancel, &QPushButton::clicked, &box, &QDialog::reject);
    QSocketNotifier notifier(s, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &box, [&] {
        // The data stays unread here, so an enabled notifier would keep firing. Reading is left to
        // the caller, who must also expect the end of the connection, since that makes a socket
        // readable too.
        notifier.setEnabled(false);
        box.accept();
    });
    // Taken only after the label and button are in the layout, because the size hint depends on
    // them.
    box.setFixedSize(box.sizeHint());
    return box.exec() == QDialog::Accepted ? WaitResult::Ready : WaitResult::Cancelled;
}
