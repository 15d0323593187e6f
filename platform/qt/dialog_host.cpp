// Qt dialogs built from dialog templates, the IPv4 address control and the modal wait for a socket.
#include "platform/qt/dialog_host.h"

#include <algorithm>
#include <memory>

#include <QAbstractButton>
#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSocketNotifier>
#include <QVBoxLayout>

#include "platform/qt/shell_dialogs.h"

namespace
{

// a * b / c, rounded to the nearest integer.
int MulDiv(int a, int b, int c)
{
    // Adding half the divisor makes the truncating division round for values that are not
    // negative: 5 * 7 / 4 is 8.75, and (35 + 2) / 4 gives 9.
    return (a * b + c / 2) / c;
}

QString ToQString(const char* text)
{
    return QString::fromUtf8(text);
}

} // namespace

// Builds the number fields and the dots as children of the frame. Their positions are set in
// resizeEvent, and their key presses pass through eventFilter before the fields see them.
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
        // textEdited reports the user's edits but not setText, so SetAddress does not run this
        // handler and PasteAddress has to notify by itself.
        connect(field, &QLineEdit::textEdited, this, [this, index](const QString& text) {
            // A third digit typed at the end completes the field and moves the focus on. The
            // cursor test keeps the focus in place when the digit was inserted further to the
            // left.
            if (index < 3 && text.size() == 3 &&
                m_fields[static_cast<std::size_t>(index)]->cursorPosition() == 3)
            {
                MoveToField(index + 1, true);
                // Remembered until the next key press or mouse click, because a dot or Backspace
                // right after this automatic move has a different meaning.
                m_nMovedOnTo = index + 1;
            }
            NotifyFieldChanged(index);
        });
        m_fields[i] = field;
    }
    for (QLabel*& dot : m_dots)
    {
        dot = new QLabel(QStringLiteral("."), this);
        dot->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    }
    setFocusPolicy(Qt::StrongFocus);
    // Focus given to the control as a whole lands in its first field.
    setFocusProxy(m_fields[0]);
}

uint32_t CQtIPAddressCtrl::GetAddress() const
{
    // Each round shifts the earlier fields up by one byte: 192, 168, 0, 1 becomes 0xC0A80001. A
    // blank field converts to 0.
    uint32_t address = 0;
    for (const QLineEdit* field : m_fields)
        address = (address << 8) | static_cast<uint32_t>(field->text().toUInt() & 0xFF);
    return address;
}

// Takes the bytes from the top down, with shifts of 24, 16, 8 and 0. A zero byte is shown as "0",
// so no field is left blank, and m_onFieldChanged is not called.
void CQtIPAddressCtrl::SetAddress(uint32_t address)
{
    for (std::size_t i = 0; i < m_fields.size(); ++i)
        m_fields[i]->setText(QString::number((address >> (24 - 8 * i)) & 0xFF));
}

// Returns -1 for an object that is not one of the fields, which sends its events to the base
// class.
int CQtIPAddressCtrl::FieldIndex(QObject* watched) const
{
    for (std::size_t i = 0; i < m_fields.size(); ++i)
        if (m_fields[i] == watched)
            return static_cast<int>(i);
    return -1;
}

// An index outside 0 to 3 is ignored. With selectAll the next digit typed replaces the field's old
// number; without it the caller places the cursor.
void CQtIPAddressCtrl::MoveToField(int index, bool selectAll)
{
    if (index < 0 || index > 3)
        return;
    QLineEdit* field = m_fields[static_cast<std::size_t>(index)];
    field->setFocus(Qt::OtherFocusReason);
    if (selectAll)
        field->selectAll();
}

// Reports a blank field as -1, which keeps it distinct from a typed 0; GetAddress does not make
// that difference.
void CQtIPAddressCtrl::NotifyFieldChanged(int index)
{
    const QString text = m_fields[static_cast<std::size_t>(index)]->text();
    if (m_onFieldChanged)
        m_onFieldChanged(index, text.isEmpty() ? -1 : text.toInt());
}

// Returning true keeps the event from the field. Key presses are consumed only where OnKeyPress
// says so, while the context menu is always replaced by the one built here.
bool CQtIPAddressCtrl::eventFilter(QObject* watched, QEvent* event)
{
    const int index = FieldIndex(watched);
    if (index >= 0)
        switch (event->type())
        {
        case QEvent::KeyPress: return OnKeyPress(index, static_cast<QKeyEvent*>(event));
        // A click is the user's own choice of a position, so the automatic move no longer counts.
        case QEvent::MouseButtonPress: m_nMovedOnTo = -1; break;
        case QEvent::ContextMenu: ShowContextMenu(index, static_cast<QContextMenuEvent*>(event)); return true;
        default: break;
        }
    return QFrame::eventFilter(watched, event);
}

// Returns true for a key that it has handled itself; the others go on to the field.
bool CQtIPAddressCtrl::OnKeyPress(int index, const QKeyEvent* key)
{
    QLineEdit* field = m_fields[static_cast<std::size_t>(index)];
    // Read before it is cleared: the mark is valid for one key press only, whatever that key is.
    const bool movedOn = m_nMovedOnTo == index;
    m_nMovedOnTo = -1;
    // With a selection neither edge counts as reached, so Left, Right and Backspace first act on
    // the selected text in the usual way.
    const bool atStart = field->cursorPosition() == 0 && !field->hasSelectedText();
    const bool atEnd = field->cursorPosition() == field->text().size() && !field->hasSelectedText();
    // Keys of the number block carry KeypadModifier, which must not count as a held modifier.
    const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (key->matches(QKeySequence::Paste))
    {
        // Text that is not an address, such as a single number, goes to the field's own paste.
        if (!PasteAddress(index, QGuiApplication::clipboard()->text()))
            field->paste();
        return true;
    }
    // The separator is consumed even when it moves nothing, as in a blank field or the last one.
    // After 192 has moved the focus on by itself, the typed dot must not skip another field.
    if (key->text() == QStringLiteral(".") || key->text() == QStringLiteral(" "))
    {
        // After a third digit the next field has the focus already: this is the dot the user meant.
        if (!movedOn && index < 3 && !field->text().isEmpty())
            MoveToField(index + 1, true);
        return true;
    }
    // At the start of a field Backspace only steps back and deletes nothing. Right after 192 moved
    // the focus on, it also removes the 2 and leaves 19, although the next field's text may be
    // selected.
    if (key->key() == Qt::Key_Backspace && plain && index > 0 && (atStart || movedOn))
    {
        // Back over the dot into the field before. Right after a move made by a third digit there is no
        // dot the user typed: the digit goes.
        QLineEdit* previous = m_fields[static_cast<std::size_t>(index - 1)];
        MoveToField(index - 1, false);
        previous->end(false);
        if (movedOn)
        {
            previous->backspace();
            NotifyFieldChanged(index - 1);
        }
        return true;
    }
    // Left at the start of a field continues at the end of the one before, so that the cursor runs
    // through the address as through a single text.
    if (key->key() == Qt::Key_Left && plain && atStart && index > 0)
    {
        MoveToField(index - 1, false);
        m_fields[static_cast<std::size_t>(index - 1)]->end(false);
        return true;
    }
    // The counterpart of Left: from the end of a field to the start of the next one.
    if (key->key() == Qt::Key_Right && plain && atEnd && index < 3)
    {
        MoveToField(index + 1, false);
        m_fields[static_cast<std::size_t>(index + 1)]->home(false);
        return true;
    }
    if (key->key() == Qt::Key_Home && plain)
    {
        MoveToField(0, false);
        m_fields[0]->home(false);
        return true;
    }
    if (key->key() == Qt::Key_End && plain)
    {
        // The end of the text: the last field that holds any.
        int last = 3;
        // Stops at field 0 even if all fields are blank. With 10 and 0 entered and the rest blank,
        // the cursor goes to field 1.
        while (last > 0 && m_fields[static_cast<std::size_t>(last)]->text().isEmpty())
            --last;
        MoveToField(last, false);
        m_fields[static_cast<std::size_t>(last)]->end(false);
        return true;
    }
    return false;
}

// Fills several fields from a dotted text. Every check comes before the first write, so a false
// result leaves the fields untouched and the caller can fall back to an ordinary paste.
bool CQtIPAddressCtrl::PasteAddress(int index, const QString& text)
{
    const QStringList parts = text.trimmed().split(QLatin1Char('.'));
    // A number without a dot is refused here, since it belongs into the current field alone.
    if (parts.size() < 2 || parts.size() > 4)
        return false;
    // A whole address replaces the whole address; a part of one fills the fields from here on.
    const int first = parts.size() == 4 ? 0 : index;
    // Two parts pasted into field 2 fill fields 2 and 3; in field 3 they would run past the end
    // and are refused.
    if (first + parts.size() > 4)
        return false;
    // Unlike the validator's pattern this one does not accept a blank, so 10..1 is refused.
    const QRegularExpression byte(QStringLiteral("^(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])$"));
    for (const QString& part : parts)
        if (!byte.match(part).hasMatch())
            return false;
    for (int i = 0; i < parts.size(); ++i)
    {
        m_fields[static_cast<std::size_t>(first + i)]->setText(parts[i]);
        // setText does not emit textEdited, hence the explicit call. It runs after each field,
        // while the later ones still hold their old text.
        NotifyFieldChanged(first + i);
    }
    const int last = first + static_cast<int>(parts.size()) - 1;
    MoveToField(last, false);
    m_fields[static_cast<std::size_t>(last)]->end(false);
    return true;
}

void CQtIPAddressCtrl::ShowContextMenu(int index, const QContextMenuEvent* event)
{
    QLineEdit* field = m_fields[static_cast<std::size_t>(index)];
    // The caller owns the menu that Qt creates here, and the unique_ptr deletes it together with
    // its actions.
    std::unique_ptr<QMenu> menu(field->createStandardContextMenu());
    // Paste goes the way Ctrl+V goes, so that a pasted address fills the fields.
    for (QAction* action : menu->actions())
        if (action->objectName() == QStringLiteral("edit-paste"))
        {
            // Removes the built-in paste connection; otherwise the text would be pasted a second
            // time into the field.
            action->disconnect();
            connect(action, &QAction::triggered, this, [this, index, field] {
                if (!PasteAddress(index, QGuiApplication::clipboard()->text()))
                    field->paste();
            });
        }
    // exec blocks until the menu is closed, so the menu outlives the choice of an action.
    menu->exec(event->globalPos());
}

void CQtIPAddressCtrl::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // Four equal fields inside the frame, a dot in each of the three gaps.
    const QRect inner = contentsRect();
    // Leaves room around the dot and never goes below 4 pixels, even in a very small font.
    const int dotWidth = std::max(4, fontMetrics().horizontalAdvance(QLatin1Char('.')) + 2);
    // With 100 pixels inside and dots of 6, each field gets (100 - 18) / 4 = 20; the 2 pixels left
    // over stay free at the right edge.
    const int fieldWidth = std::max(1, (inner.width() - 3 * dotWidth) / 4);
    int x = inner.left();
    for (std::size_t i = 0; i < m_fields.size(); ++i)
    {
        m_fields[i]->setGeometry(x, inner.top(), fieldWidth, inner.height());
        x += fieldWidth;
        if (i < m_dots.size())
        {
            // The label ends a fifth of the height above the bottom edge, which lifts its
            // bottom-aligned dot: 16 of 20 pixels.
            m_dots[i]->setGeometry(x, inner.top(), dotWidth, inner.height() - inner.height() / 5);
            x += dotWidth;
        }
    }
}

// Builds the window from the template. The font comes first, because the base units and thus all
// positions and sizes are derived from it.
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
        // One widget for each template item, in the same order: Control and focusNextPrevChild use
        // an item's index for both lists.
        m_items.push_back(widget);
    }
    // Has to wait until all controls exist, since the data exchange reaches them through this
    // object.
    m_dialog.OnInitDialog(*this);
    // The first tab stop has the focus when the dialog opens.
    for (std::size_t i = 0; i < t.items.size(); ++i)
        if (t.items[i].style & WS_TABSTOP)
        {
            m_items[i]->setFocus(Qt::OtherFocusReason);
            break;
        }
}

// The face "MS Shell Dlg" stands for the system's own dialog font, so the general font is kept;
// any other face replaces the family. The point size comes from the template in both cases.
QFont CQtDialog::DialogFont(const DialogTemplate& dialogTemplate)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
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
    // letters / 26 is twice the average width of the 52 letters, so adding 1 and halving rounds
    // it: a total of 390 gives 15, then 16 / 2 = 8.
    return {(letters / 26 + 1) / 2, metrics.height()};
}

// With base units of 7 by 16 pixels, an item of 50 by 14 dialog units becomes 88 by 28 pixels.
QRect CQtDialog::DialogToPixels(int x, int y, int cx, int cy) const
{
    const int bx = m_baseUnits.width(), by = m_baseUnits.height();
    return {MulDiv(x, bx, 4), MulDiv(y, by, 8), MulDiv(cx, bx, 4), MulDiv(cy, by, 8)};
}

// Creates the widget for one item as a child of the dialog, which deletes it. The caller sets its
// geometry and focus policy.
QWidget* CQtDialog::CreateItem(const DialogItem& item)
{
    const QString text = ToQString(item.text);
    switch (item.kind)
    {
    case DialogItemKind::DefPushButton:
    case DialogItemKind::PushButton: {
        auto* button = new QPushButton(text, this);
        button->setDefault(item.kind == DialogItemKind::DefPushButton);
        // Only these two numbers end the dialog. OK goes through the accept override, so the data
        // is checked before the window closes.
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
        // Keeps Qt from reading characters such as < in the text as markup.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setAlignment((item.kind == DialogItemKind::StaticCenter ? Qt::AlignHCenter : Qt::AlignLeft) |
                            Qt::AlignTop);
        return label;
    }
    case DialogItemKind::IPAddress: {
        auto* control = new CQtIPAddressCtrl(this);
        const int id = item.id;
        control->m_onFieldChanged = [this, id](int field, int value) {
            // hdr is the first member, so a handler that sees IPN_FIELDCHANGED can convert the
            // header pointer back to NMIPADDRESS. The structure lives only for the duration of the
            // call.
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
    // Reached only by a value outside the enumeration; the constructor uses the result without a
    // null test.
    return new QWidget(this);
}

// Finds a control by its number. IDC_STATIC may be shared by many items and therefore finds none;
// among other equal numbers the first item wins.
QWidget* CQtDialog::Control(int id) const
{
    if (id == IDC_STATIC)
        return nullptr;
    const auto& items = m_dialog.GetTemplate().items;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].id == id)
            return m_items[i];
    return nullptr;
}

// The casts pick the text property that fits the widget. An unknown number or a kind without a
// text, such as the address control, gives an empty string.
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

// Mirrors GetDlgItemText; where no cast fits, the text is dropped silently.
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
    // The cast yields null both for an unknown number and for another kind of control, and the
    // address then reads as 0.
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
    // For an address control this reaches the first field through the focus proxy, without
    // selecting its text.
    widget->setFocus(Qt::OtherFocusReason);
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        edit->selectAll();
}

void CQtDialog::MessageBox(const std::string& text)
{
    ExecMessageBox(this, QMessageBox::Warning, QGuiApplication::applicationDisplayName(),
                   QString::fromStdString(text), QMessageBox::Ok);
}

// Closes the window only if the dialog takes the data. After a false from OnOK the window stays
// open with the user's entries in place.
void CQtDialog::accept()
{
    if (m_dialog.OnOK(*this))
        QDialog::accept();
}

// Moves the focus by the template's order instead of Qt's own, and wraps around at both ends.
bool CQtDialog::focusNextPrevChild(bool next)
{
    const auto& items = m_dialog.GetTemplate().items;
    std::vector<std::size_t> stops;
    // Disabled and hidden controls are passed over. The list is built anew for each key, so a
    // change of state counts at once.
    for (std::size_t i = 0; i < items.size(); ++i)
        if ((items[i].style & WS_TABSTOP) && m_items[i]->isEnabled() && m_items[i]->isVisibleTo(this))
            stops.push_back(i);
    if (stops.empty())
        return QDialog::focusNextPrevChild(next);
    const QWidget* focus = focusWidget();
    const std::size_t n = stops.size();
    // Used when the focus is on none of the stops: Tab then starts at the first, Shift+Tab at the
    // last.
    std::size_t target = next ? 0 : n - 1;
    for (std::size_t p = 0; p < n; ++p)
        if (m_items[stops[p]] == focus || m_items[stops[p]]->isAncestorOf(focus))
            target = (p + (next ? 1 : n - 1)) % n;
    m_items[stops[target]]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

// The window exists only during this call; the entries accepted by OK remain in the dialog object.
// Any other way of closing it counts as IDCANCEL.
int CQtDialogHost::DoModal(CDialog& dialog)
{
    CQtDialog window(dialog, m_pParent);
    return window.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

CDialogHost::WaitResult CQtDialogHost::WaitReadable(SOCKET s, const std::string& caption,
                                                    const std::string& text)
{
    // Asks once without waiting, so a socket that is already readable returns without showing a
    // box. An invalid socket is turned into -1 and ends as Failed.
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
    // Declared after the box and therefore destroyed before it. The lambda may hold references to
    // both, because exec returns while they still exist.
    QSocketNotifier notifier(s, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &box, [&] {
        // Nothing is read from the socket here, so it stays readable and the notifier would keep
        // firing until the box has closed.
        notifier.setEnabled(false);
        box.accept();
    });
    box.setFixedSize(box.sizeHint());
    // Only the notifier accepts the box; Cancel, Escape and closing the window all reject it.
    return box.exec() == QDialog::Accepted ? WaitResult::Ready : WaitResult::Cancelled;
}
