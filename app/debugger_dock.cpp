// The debugger window: registers, listing, memory and stack of the trainer, docked beside the panel.
#include "app/debugger_dock.h"

#include <algorithm>
#include <system_error>

#include <QAbstractTableModel>
#include <QEvent>
#include <QFile>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "app/program_loader.h"
#include "app/resources.h"
#include "machine/hex_number.h"

namespace
{

// Builds the debugger panel and keeps it in step with the trainer document. Show takes one
// snapshot into m_pSnapshot, and the registers, history, listing, source, stack and memory are
// drawn from it, with breakpoints and history asked of the document directly. Edits travel the
// other way: a handler checks the entry, hands it to the document, redraws and calls Changed.
// ShowListing and SetProgram record an address for each row, and clicks and selections are turned
// back into addresses through these tables. m_bFollowPc decides whether the listing moves with PC
// or stays where the user sent it. The widgets must all exist before the first Refresh, because
// the drawing methods use them without testing for null.
constexpr int BYTES_PER_ROW = 16;
// 65536 / 16 gives 4096 rows, the last of which begins at FFF0.
constexpr int MEMORY_ROWS = 65536 / BYTES_PER_ROW;
// The bytes take columns 0 to 15, so the characters come at 16 and a row has 17 columns in all.
constexpr int ASCII_COLUMN = BYTES_PER_ROW;

// The listing's columns: the breakpoint margin, the address, the bytes, the instruction.
enum ListingColumn
{
    // The values are the table's column numbers: they have to match the order of the header labels
    // in CreateListing.
    COLUMN_MARGIN,
    COLUMN_ADDRESS,
    COLUMN_BYTES,
    COLUMN_TEXT,
};

const QColor PC_LINE_COLOR(255, 240, 150);
// Used for the marks in both margins, that of the listing and that of the source.
const QColor BREAKPOINT_COLOR(200, 0, 0);
const QColor CHANGED_BYTE_COLOR(255, 200, 140);
// Serves for bytes outside RAM and also for the line numbers of the source tab.
const QColor ROM_TEXT_COLOR(110, 110, 110);

// The registers in the grid, four to a row.
constexpr DebugRegister REGISTER_GRID[DEBUG_REGISTER_COUNT] = {
    DebugRegister::AF,  DebugRegister::BC,  DebugRegister::DE,  DebugRegister::HL,
    DebugRegister::AF_, DebugRegister::BC_, DebugRegister::DE_, DebugRegister::HL_,
    DebugRegister::IX,  DebugRegister::IY,  DebugRegister::SP,  DebugRegister::PC,
    DebugRegister::I,   DebugRegister::R,   DebugRegister::IM,  DebugRegister::IFF,
};

// `digits` is a minimum width filled with zeros, not a limit: Hex(5, 4) gives "0005", while
// Hex(0x1F, 1) still gives "1F".
QString Hex(unsigned value, int digits)
{
    return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

// Both ends belong to RAM. The messages in setData and OnMemoryEditRefused spell the range out as
// text, so a change of the constants has to be carried over to them.
bool InRam(uint16_t address)
{
    return address >= CVekTrainerDoc::RAM_START && address <= CVekTrainerDoc::RAM_END;
}

// The flags of F by name, from bit 7 down.
constexpr const char* FLAG_NAMES[8] = {"S", "Z", "5", "H", "3", "P/V", "N", "C"};

// All eight names in their fixed places, so that a flag is found where it always is: a set flag in bold
// and the text's colour, a clear one thin and greyed (`clear`).
QString FlagText(uint8_t f, const QColor& clear)
{
    // The names start at bit 7, so bit b is found at index 7 - b. With f = 41 hexadecimal, bits 6
    // and 0 are set, and Z and C come out bold. The result is markup, which is why m_pFlags is set
    // to rich text.
    QStringList parts;
    for (int bit = 7; bit >= 0; --bit)
    {
        const QLatin1String name(FLAG_NAMES[7 - bit]);
        if ((f >> bit) & 1)
            parts << QStringLiteral("<b>%1</b>").arg(name);
        else
            parts << QStringLiteral("<span style=\"color:%1\">%2</span>").arg(clear.name(), name);
    }
    return parts.join(QLatin1Char(' '));
}

// The set flags as words, for the tooltip and for a screen reader.
QString SetFlagNames(uint8_t f)
{
    // For f = 41 hexadecimal this gives "Z, C"; with no flag set it gives the word for none, so
    // the tooltip's line is not left blank.
    QStringList set;
    for (int bit = 7; bit >= 0; --bit)
        if ((f >> bit) & 1)
            set << QLatin1String(FLAG_NAMES[7 - bit]);
    return set.isEmpty() ? QStringLiteral("keine") : set.join(QStringLiteral(", "));
}

// Halfway between the text's and the window's colour: plainly dimmer than the text, still legible.
QColor GreyedColor(const QPalette& palette)
{
    // Each channel is averaged by itself: black text on a window of 240 gives 120. Taking both
    // colours from the palette makes it work for light and dark themes alike.
    const QColor text = palette.color(QPalette::WindowText);
    const QColor window = palette.color(QPalette::Window);
    return QColor((text.red() + window.red()) / 2, (text.green() + window.green()) / 2,
                  (text.blue() + window.blue()) / 2);
}

// Draws the listing's selection as a frame around the line instead of filling it, so that the line's own
// background (PC's yellow) still shows beneath the selection.
class CListingDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static constexpr int FRAME_WIDTH = 2;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The base class paints from a copy without the selected and focus states; with them it
        // would fill the cell in the highlight colour and hide the line's background.
        QStyleOptionViewItem plain(option);
        plain.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
        QStyledItemDelegate::paint(painter, plain, index);
        if (!(option.state & QStyle::State_Selected))
            return;
        // The frame runs along the top and bottom of every cell of the line, and down its two ends.
        const QRect r = option.rect;
        // The colour of the active group is taken whatever the state of the window, so the frame
        // does not fade when another widget or window has the focus.
        const QColor colour = option.palette.color(QPalette::Active, QPalette::Highlight);
        painter->fillRect(QRect(r.left(), r.top(), r.width(), FRAME_WIDTH), colour);
        // QRect::bottom() is the last row inside the rectangle, hence the + 1: a cell with top 0
        // and height 20 has bottom 19, and the strip starts at 18 and covers 18 and 19.
        painter->fillRect(QRect(r.left(), r.bottom() + 1 - FRAME_WIDTH, r.width(), FRAME_WIDTH), colour);
        // The upright strokes belong to the first and the last column alone, so that the cells of
        // a line join into one frame instead of a box each.
        if (index.column() == 0)
            painter->fillRect(QRect(r.left(), r.top(), FRAME_WIDTH, r.height()), colour);
        if (index.column() == index.model()->columnCount(index.parent()) - 1)
            painter->fillRect(QRect(r.right() + 1 - FRAME_WIDTH, r.top(), FRAME_WIDTH, r.height()), colour);
    }
};

// The memory view. Typing never searches the items: on a byte that takes a value it starts the entry of
// one, elsewhere it does nothing. An edit the byte refuses (a double-click, F2 or typing) is reported.
class CMemoryView final : public QTableView
{
public:
    // `refused` is told of the refusal and whether it came from typing.
    CMemoryView(std::function<void(const QModelIndex&, bool typed)> refused, QWidget* parent)
        : QTableView(parent), m_refused(std::move(refused))
    {
    }

    // Qt hands typed text here when it could not open an editor with it. The empty body keeps the
    // current cell from jumping to a byte that happens to match.
    void keyboardSearch(const QString&) override {}

protected:
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override
    {
        // The base class decides by the triggers set on the view and the flags of the model; true
        // means that the event has been dealt with and there is nothing to report.
        if (QTableView::edit(index, trigger, event))
            return true;
        // Qt also calls edit for other triggers, such as a plain click or a change of the current
        // cell. These are no request for an entry, so a refusal of them stays silent. A call that
        // comes while an editor is already open is no refusal either.
        const bool asked = trigger == DoubleClicked || trigger == EditKeyPressed || trigger == AnyKeyPressed;
        if (asked && index.isValid() && state() != EditingState)
            m_refused(index, trigger == AnyKeyPressed);
        return false;
    }

private:
    // Called without a test for emptiness, so the constructor has to be given a real callable.
    std::function<void(const QModelIndex&, bool typed)> m_refused;
};

} // namespace

// Surrounding blanks are allowed. The value itself is given no upper bound here (UINT32_MAX), so a
// caller with a limit of its own has to compare it afterwards, as OnRegisterEdited does with
// info.max.
std::optional<unsigned> ParseHexEntry(const QString& text, int digits)
{
    const std::string trimmed = text.trimmed().toStdString();
    return ParseHexNumber(trimmed, UINT32_MAX, digits, false);
}

// The 64 KiB as rows of sixteen bytes and their characters. The bytes of RAM are editable while the
// processor is paused; the bytes that changed since the stop before are marked.
class CMemoryModel : public QAbstractTableModel
{
public:
    // The dock is the model's QObject parent and so deletes it. The reference to the dock lets
    // setData show its messages there; the document is held by reference and has to outlive the
    // model.
    CMemoryModel(CDebuggerDock& dock, CVekTrainerDoc& doc)
        : QAbstractTableModel(&dock), m_dock(dock), m_doc(doc)
    {
    }

    // A new state of the memory. The first time it shows a stop, the marks compare it with the memory at
    // the stop before; while the processor runs there are none; otherwise they stay as they were.
    void SetMemory(const CDebugSnapshot& snapshot, bool running, bool editable)
    {
        // A view writes the shown value into an entry the user is still typing: it hears only of a real
        // change, not of every refresh.
        bool changed = m_bChanged || editable != m_bEditable || *m_pCurrent != snapshot.memory;
        *m_pCurrent = snapshot.memory;
        // The stop counter tells a new stop from a further refresh at the same one, such as after
        // an edit, which must not move the basis of comparison. If byte 1200 was 3F at stop 5 and
        // is 40 at stop 6, m_pPrevious receives the memory of stop 5 and 1200 is marked.
        if (snapshot.paused && (!m_bHaveStop || snapshot.stops != m_nStops))
        {
            // This may refer to *m_pAtStop itself, so it has to be copied into m_pPrevious before
            // m_pAtStop is overwritten. With no earlier stop the snapshot is compared with itself,
            // and nothing is marked.
            const DebugMemory& previous = m_bHaveStop ? *m_pAtStop : snapshot.memory;
            // Marks can change although the memory does not, for instance when a second stop
            // follows with the same contents, so the basis is compared as well before it is
            // replaced.
            changed = changed || *m_pPrevious != previous;
            *m_pPrevious = previous;
            *m_pAtStop = snapshot.memory;
            m_nStops = snapshot.stops;
            m_bHaveStop = true;
        }
        else if (running)
        {
            // Letting the basis follow the current memory leaves no byte different, which clears
            // the marks. m_pAtStop is not touched, so the next stop can still be compared with the
            // last one.
            changed = changed || *m_pPrevious != snapshot.memory;
            *m_pPrevious = snapshot.memory;
        }
        m_bEditable = editable;
        // The flag has been taken into `changed` above; left set, it would make every refresh
        // announce a change.
        m_bChanged = false;
        // Which bytes differ is not tracked, so one signal covers the whole table, characters
        // included.
        if (changed)
            emit dataChanged(index(0, 0), index(MEMORY_ROWS - 1, ASCII_COLUMN));
    }
    // The memory as power-on has loaded it: changes are marked from here on, at the first stop as well.
    void Restart(const CDebugSnapshot& snapshot)
    {
        *m_pCurrent = snapshot.memory;
        *m_pPrevious = snapshot.memory;
        *m_pAtStop = snapshot.memory;
        // Taking over the counter makes a stop already counted in this snapshot pass as shown; the
        // next higher one is compared with the memory stored here.
        m_nStops = snapshot.stops;
        m_bHaveStop = true;
        // The copies above already equal the snapshot, so the next SetMemory would find no
        // difference and stay silent. This flag makes it tell the view anyway.
        m_bChanged = true;
    }
    // A mark is not stored but follows from the two copies: a byte that is set back to its earlier
    // value loses its mark.
    bool IsMarked(uint16_t address) const { return (*m_pCurrent)[address] != (*m_pPrevious)[address]; }

    // Only the root has rows: a valid parent is a cell, and the cells of a flat table have no
    // children.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : MEMORY_ROWS; }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : BYTES_PER_ROW + 1;
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid())
            return {};
        // Row 120 hexadecimal, column 5 is address 1205. For the character column the result would
        // be the first address of the following row, so that column is handled before `address` is
        // used.
        const auto address = static_cast<uint16_t>(index.row() * BYTES_PER_ROW + index.column());
        if (index.column() == ASCII_COLUMN)
        {
            // The characters take no colours, alignment or edit value of their own; the view falls
            // back to its defaults.
            if (role != Qt::DisplayRole)
                return {};
            QString text;
            for (int k = 0; k < BYTES_PER_ROW; ++k)
            {
                const uint8_t b = (*m_pCurrent)[static_cast<uint16_t>(index.row() * BYTES_PER_ROW + k)];
                // Only 20 to 7E hexadecimal are shown as they are: 41 appears as "A", while 0A, 7F
                // and everything above become a dot, so the text keeps sixteen characters.
                text += b >= 0x20 && b < 0x7F ? QChar(b) : QLatin1Char('.');
            }
            return text;
        }
        switch (role)
        {
        case Qt::DisplayRole:
        // The edit role returns the same two digits as the display, so an entry starts from the
        // value that is seen.
        case Qt::EditRole: return Hex((*m_pCurrent)[address], 2);
        case Qt::BackgroundRole: return IsMarked(address) ? QVariant(CHANGED_BYTE_COLOR) : QVariant();
        case Qt::ForegroundRole: return InRam(address) ? QVariant() : QVariant(ROM_TEXT_COLOR);
        case Qt::TextAlignmentRole: return int(Qt::AlignCenter);
        default: return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        // The row header is the address of the row's first byte and the column header its last
        // digit: row "1200" and column "A" meet at 120A.
        if (orientation == Qt::Vertical)
            return Hex(static_cast<unsigned>(section * BYTES_PER_ROW), 4);
        return section == ASCII_COLUMN ? QStringLiteral("ASCII") : Hex(static_cast<unsigned>(section), 1);
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        // Without the editable flag the base class refuses the edit, and CMemoryView::edit then
        // reports it. Changes to this condition therefore have to agree with the reasons given in
        // OnMemoryEditRefused.
        if (index.isValid() && index.column() < ASCII_COLUMN && m_bEditable &&
            InRam(static_cast<uint16_t>(index.row() * BYTES_PER_ROW + index.column())))
            f |= Qt::ItemIsEditable;
        return f;
    }

    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        // The character column is display only; there is no single byte that an entry in it could
        // go to.
        if (role != Qt::EditRole || !index.isValid() || index.column() >= ASCII_COLUMN)
            return false;
        const auto address = static_cast<uint16_t>(index.row() * BYTES_PER_ROW + index.column());
        // The entry is parsed before anything is written, so a faulty one leaves both the
        // trainer's memory and the model's copy as they were.
        const std::optional<unsigned> byte = ParseHexEntry(value.toString(), 2);
        if (!byte)
        {
            m_dock.ShowMessage(QStringLiteral("Ungültiger Wert für %1: „%2“. Erlaubt sind zwei hexadezimale "
                                              "Ziffern, 00 bis FF.")
                                   .arg(Hex(address, 4), value.toString()));
            return false;
        }
        // flags judged by the last snapshot, and the processor may have been started since. The
        // document's answer is what counts, and the shown copy changes only after it has agreed.
        if (!m_doc.SetDebugMemory(address, static_cast<uint8_t>(*byte)))
        {
            m_dock.ShowMessage(
                QStringLiteral("%1 kann nicht geändert werden: Speicher lässt sich nur im RAM (1000 bis "
                               "9FFF) und nur bei angehaltenem Prozessor ändern.")
                    .arg(Hex(address, 4)));
            return false;
        }
        // An entry that succeeds removes the message of an earlier failure.
        m_dock.ShowMessage(QString());
        (*m_pCurrent)[address] = static_cast<uint8_t>(*byte);
        emit dataChanged(index, index);
        // The same byte also appears among the row's characters, so that cell has to be redrawn
        // too.
        emit dataChanged(this->index(index.row(), ASCII_COLUMN), this->index(index.row(), ASCII_COLUMN));
        return true;
    }

private:
    CDebuggerDock& m_dock;
    CVekTrainerDoc& m_doc;
    // The memory as it is shown now, including bytes the user has just entered.
    std::unique_ptr<DebugMemory> m_pCurrent = std::make_unique<DebugMemory>();
    // The basis of the marks: what the current memory is compared with.
    std::unique_ptr<DebugMemory> m_pPrevious = std::make_unique<DebugMemory>();
    // The memory as it was when the latest stop was first shown. It becomes the basis at the
    // following stop, so a byte the user alters in between counts as changed there.
    std::unique_ptr<DebugMemory> m_pAtStop = std::make_unique<DebugMemory>();
    bool m_bHaveStop = false;
    // Counter of the stop last taken over; it means something only once m_bHaveStop is set.
    uint32_t m_nStops = 0;
    bool m_bEditable = false;
    bool m_bChanged = true; // not yet shown since Restart
};

// The parts are built from top to bottom, then the timer is set up, and the first Refresh comes
// last because it writes into nearly every widget created here.
CDebuggerDock::CDebuggerDock(CVekTrainerDoc& doc, QWidget* parent)
    : QDockWidget(QStringLiteral("Debugger"), parent), m_doc(doc),
      m_pSnapshot(std::make_unique<CDebugSnapshot>())
{
    // QMainWindow finds a dock by its object name when it saves and restores its layout, so the
    // name should stay stable.
    setObjectName(QStringLiteral("debuggerDock"));
    setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);

    auto* content = new QWidget(this);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(4, 4, 4, 4);
    m_pState = new QLabel(content);
    m_pMessage = new QLabel(content);
    m_pMessage->setWordWrap(true);
    m_pMessage->setStyleSheet(QStringLiteral("color: #b00000;"));
    m_pMessage->hide();
    layout->addWidget(m_pState);
    layout->addWidget(CreateRegisters());
    layout->addWidget(CreateHistory());
    layout->addWidget(m_pMessage);

    auto* splitter = new QSplitter(Qt::Vertical, content);
    auto* upper = new QSplitter(Qt::Horizontal, splitter);
    // The tab order matters elsewhere: GoToListing selects index 0 for the listing, and SetProgram
    // index 1 for the source.
    m_pCodeTabs = new QTabWidget(upper);
    m_pCodeTabs->addTab(CreateListing(), QStringLiteral("Disassemblierung"));
    m_pCodeTabs->addTab(CreateSource(), QStringLiteral("Quelltext"));
    upper->addWidget(m_pCodeTabs);
    auto* stackBox = new QGroupBox(QStringLiteral("Stack"), upper);
    auto* stackLayout = new QVBoxLayout(stackBox);
    m_pStack = new QListWidget(stackBox);
    m_pStack->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    stackLayout->addWidget(m_pStack);
    upper->addWidget(stackBox);
    upper->setStretchFactor(0, 3);
    upper->setStretchFactor(1, 1);
    splitter->addWidget(upper);
    splitter->addWidget(CreateMemory());
    // The listing is what a stop is looked at by: it gets the larger part.
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    layout->addWidget(splitter, 1);
    setWidget(content);

    m_pTimer = new QTimer(this);
    m_pTimer->setInterval(REFRESH_MS);
    // The timer runs all the time, and this condition decides whether a tick draws. A paused or
    // switched-off trainer is left alone, so the marks and the scroll position of a stop are not
    // disturbed; hidden docks cost no snapshot.
    connect(m_pTimer, &QTimer::timeout, this, [this] {
        if (isVisible() && m_doc.IsPowerOn() && !m_doc.IsDebugPaused())
            Show(true);
    });
    m_pTimer->start();
    Refresh();
}

CDebuggerDock::~CDebuggerDock() = default;

// Also creates the flags line and the counters beneath the grid, which ShowRegisters fills
// together with the fields.
QWidget* CDebuggerDock::CreateRegisters()
{
    auto* box = new QGroupBox(QStringLiteral("Register"), this);
    auto* grid = new QGridLayout(box);
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    for (int i = 0; i < DEBUG_REGISTER_COUNT; ++i)
    {
        const DebugRegister reg = REGISTER_GRID[i];
        const DebugRegisterInfo& info = DebugRegisterOf(reg);
        auto* label = new QLabel(QString::fromUtf8(info.name), box);
        auto* edit = new QLineEdit(box);
        edit->setObjectName(QStringLiteral("register_%1").arg(QString::fromUtf8(info.name)));
        edit->setFont(fixed);
        // Wider than a register, so that an entry such as 12345 reaches OnRegisterEdited whole and
        // is reported there, instead of being cut silently to 1234.
        edit->setMaxLength(8);
        edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("FFFFFF")) + 12);
        label->setBuddy(edit);
        // Each register takes two grid columns, label and field. For i = 5 this is row 1 with the
        // label in column 2 and the field in column 3.
        grid->addWidget(label, i / 4, (i % 4) * 2);
        grid->addWidget(edit, i / 4, (i % 4) * 2 + 1);
        // Stored by the register's enum value, not by its place in the grid: ShowRegisters and
        // RegisterEdit rely on this, and REGISTER_GRID can be rearranged freely.
        m_registerEdits[static_cast<int>(reg)] = edit;
        if (reg == DebugRegister::IFF)
            edit->setToolTip(QStringLiteral("Die beiden Interrupt-Flipflops als Bitmaske: Bit 0 ist IFF1 "
                                            "(Interrupts erlaubt), Bit 1 ist IFF2 (die Kopie, die ein NMI "
                                            "sichert).\n0 = beide aus (nach DI), 3 = beide an (nach EI), "
                                            "1 = nur IFF1, 2 = nur IFF2."));
        // The signal comes with Enter and also when the field loses the focus, even if nothing was
        // typed; OnRegisterEdited sorts that out.
        connect(edit, &QLineEdit::editingFinished, this, [this, reg] { OnRegisterEdited(reg); });
    }
    m_pFlags = new QLabel(box);
    m_pFlags->setFont(fixed);
    m_pFlags->setTextFormat(Qt::RichText);
    m_pFlags->setTextInteractionFlags(Qt::NoTextInteraction);
    m_pFlags->setAccessibleName(QStringLiteral("Flags"));
    m_pCounters = new QLabel(box);
    // Rows 4 and 5 lie directly below the sixteen registers in rows 0 to 3. A further register
    // would run into them.
    grid->addWidget(new QLabel(QStringLiteral("Flags"), box), 4, 0);
    grid->addWidget(m_pFlags, 4, 1, 1, 7);
    grid->addWidget(m_pCounters, 5, 0, 1, 8);
    return box;
}

QWidget* CDebuggerDock::CreateHistory()
{
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pHistory = new QLabel(row);
    m_pHistoryBack = new QSpinBox(row);
    m_pHistoryBack->setObjectName(QStringLiteral("historyBack"));
    m_pHistoryBack->setPrefix(QStringLiteral("−"));
    m_pHistoryBack->setToolTip(QStringLiteral("Wie viele Befehle vor dem letzten aufgezeichneten; 0 ist die "
                                              "Gegenwart."));
    m_pHistoryJump = new QPushButton(QStringLiteral("Springen"), row);
    auto* back = new QLabel(QStringLiteral("Gehe zu"), row);
    back->setBuddy(m_pHistoryBack);
    layout->addWidget(m_pHistory, 1);
    layout->addWidget(back);
    layout->addWidget(m_pHistoryBack);
    layout->addWidget(m_pHistoryJump);
    // The box counts back from the newest instruction, while the document counts from the oldest.
    // With a depth of 100 and 30 entered, the position is 70; an entry above the depth is held to
    // it and leads to position 0.
    const auto jump = [this] {
        // The processor may have been started between the last drawing and the click, when the
        // button still looked enabled.
        if (!m_doc.IsDebugPaused())
            return;
        const std::size_t depth = m_doc.GetHistoryDepth();
        const auto back = static_cast<std::size_t>(std::max(0, m_pHistoryBack->value()));
        m_doc.DebugMoveInHistory(depth - std::min(back, depth));
        // Moving in the history changes PC, and the listing has to go along even if the user had
        // sent it elsewhere.
        m_bFollowPc = true;
        Refresh();
        Changed();
    };
    connect(m_pHistoryJump, &QPushButton::clicked, this, jump);
    // editingFinished also arrives when the box loses the focus. The focus test leaves Enter as
    // the trigger, so that clicking elsewhere does not jump, and clicking the button does not jump
    // twice.
    connect(m_pHistoryBack, &QSpinBox::editingFinished, this, [this, jump] {
        if (m_pHistoryBack->hasFocus())
            jump();
    });
    return row;
}

void CDebuggerDock::ShowHistory()
{
    const std::size_t depth = m_doc.GetHistoryDepth();
    // The min keeps the unsigned subtraction from wrapping if the position should exceed the
    // depth.
    const std::size_t back = depth - std::min(m_doc.GetHistoryPosition(), depth);
    if (depth == 0)
        m_pHistory->setText(QStringLiteral("Verlauf: leer"));
    else if (back == 0)
        m_pHistory->setText(QStringLiteral("Verlauf: %1 Befehle").arg(static_cast<qulonglong>(depth)));
    else
        m_pHistory->setText(QStringLiteral("Verlauf: %1 Befehle, %2 zurück")
                                .arg(static_cast<qulonglong>(depth))
                                .arg(static_cast<qulonglong>(back)));
    const bool paused = m_pSnapshot->powered && m_pSnapshot->paused;
    // The spin box counts in int, so a larger depth is capped before the cast.
    m_pHistoryBack->setMaximum(static_cast<int>(std::min<std::size_t>(depth, INT32_MAX)));
    // The value stays untouched while the box has the focus, otherwise a refresh would replace a
    // number that is being typed.
    if (!m_pHistoryBack->hasFocus())
        m_pHistoryBack->setValue(static_cast<int>(back));
    m_pHistoryBack->setEnabled(paused && depth > 0);
    m_pHistoryJump->setEnabled(paused && depth > 0);
}

QWidget* CDebuggerDock::CreateListing()
{
    auto* box = new QWidget(this);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* row = new QHBoxLayout;
    m_pListingAddress = new QLineEdit(box);
    m_pListingAddress->setPlaceholderText(QStringLiteral("Adresse oder Marke"));
    m_pListingAddress->setMaxLength(64);
    auto* go = new QPushButton(QStringLiteral("Gehe zu"), box);
    row->addWidget(m_pListingAddress);
    row->addWidget(go);
    m_pBreakpointEdit = new QLineEdit(box);
    m_pBreakpointEdit->setObjectName(QStringLiteral("breakpointAddress"));
    m_pBreakpointEdit->setPlaceholderText(QStringLiteral("Adresse oder Marke"));
    m_pBreakpointEdit->setMaxLength(64);
    auto* toggle = new QPushButton(QStringLiteral("Haltepunkt"), box);
    toggle->setToolTip(QStringLiteral("Setzt oder löscht einen Haltepunkt an der eingegebenen Adresse."));
    layout->addLayout(row);
    auto* breakpointRow = new QHBoxLayout;
    breakpointRow->addWidget(m_pBreakpointEdit);
    breakpointRow->addWidget(toggle);
    layout->addLayout(breakpointRow);
    connect(toggle, &QPushButton::clicked, this, [this] { OnBreakpointEntered(); });
    connect(m_pBreakpointEdit, &QLineEdit::returnPressed, this, [this] { OnBreakpointEntered(); });
    connect(go, &QPushButton::clicked, this, [this] { OnGoTo(m_pListingAddress, true); });
    connect(m_pListingAddress, &QLineEdit::returnPressed, this, [this] { OnGoTo(m_pListingAddress, true); });

    // The number of rows is fixed: the table is a window onto the memory whose contents
    // ShowListing replaces, not a list of all instructions.
    m_pListing = new QTableWidget(LISTING_LINES, 4, box);
    m_pListing->setHorizontalHeaderLabels(
        {QString(), QStringLiteral("Adresse"), QStringLiteral("Bytes"), QStringLiteral("Befehl")});
    m_pListing->verticalHeader()->hide();
    m_pListing->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_pListing->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pListing->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pListing->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pListing->setShowGrid(false);
    m_pListing->setItemDelegate(new CListingDelegate(m_pListing));
    m_pListing->verticalHeader()->setDefaultSectionSize(m_pListing->fontMetrics().height() + 2);
    m_pListing->horizontalHeader()->setSectionResizeMode(COLUMN_MARGIN, QHeaderView::Fixed);
    m_pListing->setColumnWidth(COLUMN_MARGIN, 20);
    m_pListing->setColumnWidth(COLUMN_ADDRESS,
                               m_pListing->fontMetrics().horizontalAdvance(QStringLiteral("Adresse")) + 16);
    // Four bytes is the longest Z80 instruction, so the column holds any instruction's bytes in
    // full.
    m_pListing->setColumnWidth(
        COLUMN_BYTES, m_pListing->fontMetrics().horizontalAdvance(QStringLiteral("00 00 00 00")) + 16);
    m_pListing->horizontalHeader()->setStretchLastSection(true);
    m_pListing->setToolTip(
        QStringLiteral("Ein Klick in den linken Rand setzt oder löscht einen Haltepunkt."));
    // All items are created once here. ShowListing writes into them without testing for null, so
    // every cell needs one.
    for (int r = 0; r < LISTING_LINES; ++r)
        for (int c = 0; c < 4; ++c)
            m_pListing->setItem(r, c, new QTableWidgetItem);
    connect(m_pListing, &QTableWidget::cellClicked, this, [this](int r, int c) { OnListingClicked(r, c); });
    // A new height (the dock resized, a message line shown above) moves the rows: PC's line goes back into
    // view.
    m_pListing->viewport()->installEventFilter(this);
    layout->addWidget(m_pListing);
    return box;
}

QWidget* CDebuggerDock::CreateMemory()
{
    auto* box = new QGroupBox(QStringLiteral("Speicher"), this);
    auto* layout = new QVBoxLayout(box);
    auto* row = new QHBoxLayout;
    m_pMemoryAddress = new QLineEdit(box);
    m_pMemoryAddress->setPlaceholderText(QStringLiteral("Adresse oder Marke"));
    m_pMemoryAddress->setMaxLength(64);
    auto* go = new QPushButton(QStringLiteral("Gehe zu"), box);
    row->addWidget(m_pMemoryAddress);
    row->addWidget(go);
    layout->addLayout(row);
    connect(go, &QPushButton::clicked, this, [this] { OnGoTo(m_pMemoryAddress, false); });
    connect(m_pMemoryAddress, &QLineEdit::returnPressed, this, [this] { OnGoTo(m_pMemoryAddress, false); });

    m_pMemoryModel = new CMemoryModel(*this, m_doc);
    m_pMemoryView = new CMemoryView(
        [this](const QModelIndex& index, bool typed) {
            // A refusal in the character column is dropped, since its column number would yield an
            // address in the next row.
            if (index.column() < ASCII_COLUMN)
                OnMemoryEditRefused(static_cast<uint16_t>(index.row() * BYTES_PER_ROW + index.column()),
                                    typed);
        },
        box);
    m_pMemoryView->setModel(m_pMemoryModel);
    m_pMemoryView->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_pMemoryView->setShowGrid(false);
    m_pMemoryView->setTextElideMode(Qt::ElideNone);
    // CMemoryView::edit reports just these three triggers as refused; the two lists belong
    // together.
    m_pMemoryView->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                   QAbstractItemView::AnyKeyPressed);
    const int cell = m_pMemoryView->fontMetrics().horizontalAdvance(QStringLiteral("00")) + 12;
    // Set before the widths, because a header does not let a section become narrower than its
    // minimum size.
    m_pMemoryView->horizontalHeader()->setMinimumSectionSize(cell);
    for (int c = 0; c < BYTES_PER_ROW; ++c)
        m_pMemoryView->setColumnWidth(c, cell);
    m_pMemoryView->setColumnWidth(
        ASCII_COLUMN,
        m_pMemoryView->fontMetrics().horizontalAdvance(QString(BYTES_PER_ROW, QLatin1Char('M'))) + 10);
    m_pMemoryView->verticalHeader()->setDefaultSectionSize(m_pMemoryView->fontMetrics().height() + 2);
    m_pMemoryView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Wide enough for a whole row with its characters.
    int width = m_pMemoryView->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 16;
    for (int c = 0; c <= ASCII_COLUMN; ++c)
        width += m_pMemoryView->columnWidth(c);
    // Adds up the row header, the seventeen columns and the scroll bar, with a few pixels for the
    // frame, so no horizontal scrolling is needed.
    m_pMemoryView->setMinimumWidth(width + m_pMemoryView->style()->pixelMetric(QStyle::PM_ScrollBarExtent) +
                                   4);
    layout->addWidget(m_pMemoryView);
    return box;
}

// A trainer that is switched off counts as editable too, since no processor is running that could
// interfere.
bool CDebuggerDock::Editable() const
{
    return !m_pSnapshot->powered || m_pSnapshot->paused;
}

void CDebuggerDock::Refresh()
{
    Show(false);
}

// To be called at a stop: it turns following on again, so the listing returns to PC even after the
// user had gone to another address.
void CDebuggerDock::OnStopped()
{
    m_bFollowPc = true;
    Show(false);
}

void CDebuggerDock::Show(bool running)
{
    // One snapshot serves all the parts below, so registers, listing, stack and memory show the
    // same moment.
    m_doc.TakeDebugSnapshot(*m_pSnapshot);
    // ShowListing looks for PC in the rows of the previous drawing and uses this count to tell
    // whether there was one.
    ++m_nRefreshes;
    const CDebugSnapshot& s = *m_pSnapshot;
    // The order of the tests matters: a processor paused on a HALT is reported as paused, with its
    // address and reason, not as halted.
    if (!s.powered)
        m_pState->setText(QStringLiteral("Aus"));
    else if (s.paused)
        m_pState->setText(
            QStringLiteral("Angehalten bei %1 (%2)")
                .arg(Hex(s.Register(DebugRegister::PC), 4), QString::fromUtf8(DebugStopText(s.reason))));
    else if (s.halted)
        m_pState->setText(QStringLiteral("HALT"));
    else
        m_pState->setText(QStringLiteral("Läuft"));
    ShowRegisters();
    ShowHistory();
    ShowListing();
    ShowSource(running);
    ShowStack();
    // What power-on loaded is no change: the marks start from it.
    if (s.powered && !m_bPowered)
        m_pMemoryModel->Restart(s);
    // Updated after the comparison above, which needs the old value to recognise the change from
    // off to on. Restart must come before SetMemory, which then redraws the view from the new
    // basis.
    m_bPowered = s.powered;
    m_pMemoryModel->SetMemory(s, running, Editable());
}

// Draws on a change alone; a repeated report of the same state costs no snapshot.
void CDebuggerDock::NotePower(bool on)
{
    if (on != m_bPowered)
        Show(false);
}

void CDebuggerDock::ShowRegisters()
{
    const CDebugSnapshot& s = *m_pSnapshot;
    const bool editable = Editable();
    for (int i = 0; i < DEBUG_REGISTER_COUNT; ++i)
    {
        // The loop runs over the enum values, the order in which both m_registerEdits and the
        // snapshot's registers are indexed.
        QLineEdit* edit = m_registerEdits[i];
        const DebugRegisterInfo& info = DebugRegisterOf(static_cast<DebugRegister>(i));
        // Equality means that the field's state is the wrong one, so the palette and the focus are
        // touched when the state changes and not on every refresh.
        if (edit->isReadOnly() == editable)
        {
            edit->setReadOnly(!editable);
            // A field that takes no entry looks like one: the window's colour instead of the field's.
            QPalette palette = edit->parentWidget()->palette();
            if (!editable)
                palette.setColor(QPalette::Base, palette.color(QPalette::Window));
            edit->setPalette(palette);
            // With the focus gone, the test below no longer holds back the value, and the field
            // shows the running register instead of an unfinished entry.
            if (!editable && edit->hasFocus())
                edit->clearFocus();
        }
        // An entry the user is still typing stays as it is.
        if (edit->hasFocus() && edit->isModified())
            continue;
        edit->setText(Hex(s.registers[i], info.digits));
        // OnRegisterEdited takes the modified flag as the sign of an entry by the user, so a value
        // written by the program must leave it clear.
        edit->setModified(false);
    }
    m_pFlags->setText(FlagText(s.flags, GreyedColor(m_pFlags->palette())));
    const QString set = SetFlagNames(s.flags);
    // The binary form is split into two groups of four digits: 41 hexadecimal reads "0100 0001".
    m_pFlags->setToolTip(QStringLiteral("F = %1 hexadezimal = %2 binär\nGesetzt: %3")
                             .arg(Hex(s.flags, 2),
                                  QStringLiteral("%1 %2")
                                      .arg(s.flags >> 4, 4, 2, QLatin1Char('0'))
                                      .arg(s.flags & 0xF, 4, 2, QLatin1Char('0')),
                                  set));
    m_pFlags->setAccessibleDescription(QStringLiteral("Gesetzt: %1").arg(set));
    m_pCounters->setText(QStringLiteral("T-Zustände: %1    Befehle: %2")
                             .arg(static_cast<qulonglong>(s.tStates))
                             .arg(static_cast<qulonglong>(s.instructions)));
}

void CDebuggerDock::ShowListing()
{
    const CDebugSnapshot& s = *m_pSnapshot;
    const uint16_t pc = s.Register(DebugRegister::PC);
    if (m_bFollowPc)
    {
        // Keep the listing while PC stays well inside it, so that a loop does not make it jump.
        bool inside = false;
        // Searches the addresses of the previous drawing. The last LINES_BEFORE_PC rows do not
        // count as inside, so the listing moves on before PC reaches its end and some following
        // instructions stay in view.
        for (int r = 0; r < LISTING_LINES - LINES_BEFORE_PC; ++r)
            inside = inside || (m_nRefreshes > 1 && m_listingAddresses[r] == pc);
        if (!inside)
            m_nListingStart = DebugListingStart(s.memory, pc, LINES_BEFORE_PC);
    }
    // The selection stays on the address the user chose, wherever that line now is, or goes.
    const std::optional<uint16_t> selected = SelectedAddress();
    // -1 stands for "not in the listing". If that is still so after the loop, the selection is
    // cleared and ScrollToPc does nothing.
    int selectedRow = -1;
    m_nPcRow = -1;
    // The rows are tested with binary_search, which needs these addresses in ascending order.
    const std::vector<uint16_t> breakpoints = m_doc.GetBreakpoints();
    // The words of an instruction that the program's labels name, for its tooltip.
    class CUsedNames final : public CTraceSymbols
    {
    public:
        // Passes each request on to the program's names and notes the hits. The disassembler thus
        // gets its names as usual, and the tooltip learns which of them the instruction used.
        explicit CUsedNames(const CTraceSymbols& names) : m_names(names) {}
        std::string WordName(uint16_t value) const override
        {
            std::string name = m_names.WordName(value);
            if (!name.empty())
                m_used << QStringLiteral("%1 = %2").arg(QString::fromStdString(name), Hex(value, 4));
            return name;
        }
        // Mutable because WordName is const in the base class and yet has to collect.
        mutable QStringList m_used;

    private:
        const CTraceSymbols& m_names;
    };
    uint16_t address = m_nListingStart;
    bool labelShown = false; // the label line of `address` is above it
    for (int r = 0; r < LISTING_LINES; ++r)
    {
        // This overwrites the rows that the search for PC and SelectedAddress read above, so both
        // have to be finished before the loop begins.
        m_listingAddresses[r] = address;
        const std::string* label = m_pProgram ? m_pProgram->labels.NameAt(address) : nullptr;
        // A labelled address takes two turns of the loop. With START at 1000, the first row shows
        // "START:" and leaves `address` alone; the second finds labelShown set and shows the
        // instruction. Both rows record 1000.
        m_listingIsLabel[r] = label && !labelShown;
        if (m_listingIsLabel[r])
        {
            // A label has a line of its own before the instruction at its address, as in the source.
            labelShown = true;
            QStringList names;
            for (const std::string& name : m_pProgram->labels.NamesAt(address))
                names << QString::fromStdString(name) + QLatin1Char(':');
            // The items are reused, so everything an instruction left in this row has to be wiped,
            // including a breakpoint mark and PC's background.
            for (int c = 0; c < 4; ++c)
            {
                m_pListing->item(r, c)->setText(QString());
                m_pListing->item(r, c)->setToolTip(QString());
                m_pListing->item(r, c)->setBackground(m_pListing->palette().base());
            }
            m_pListing->item(r, COLUMN_BYTES)->setText(names.join(QLatin1Char(' ')));
            continue;
        }
        // Cleared for the next address, whose label needs a line of its own again.
        labelShown = false;
        std::optional<CUsedNames> used;
        // Without a program there are no names: the disassembler gets a null pointer and the
        // tooltip stays empty.
        if (m_pSymbols)
            used.emplace(*m_pSymbols);
        const DebugLine line = DebugDisassemble(s.memory, address, used ? &*used : nullptr);
        const bool isPc = address == pc;
        // Label rows never get this far, so the row noted is that of the instruction itself.
        if (isPc && m_nPcRow < 0)
            m_nPcRow = r;
        if (selected && *selected == address && selectedRow < 0)
            selectedRow = r;
        const bool isBreak = std::binary_search(breakpoints.begin(), breakpoints.end(), address);
        m_pListing->item(r, COLUMN_MARGIN)->setText(isBreak ? QStringLiteral("●") : QString());
        m_pListing->item(r, COLUMN_MARGIN)->setForeground(BREAKPOINT_COLOR);
        m_pListing->item(r, COLUMN_ADDRESS)->setText(Hex(address, 4));
        // Inside the program's bytes an address without a label of its own is named after the one below.
        const std::string inside = m_pSymbols ? m_pSymbols->WordName(address) : std::string();
        m_pListing->item(r, COLUMN_ADDRESS)->setToolTip(QString::fromStdString(inside));
        m_pListing->item(r, COLUMN_BYTES)->setText(QString::fromStdString(line.bytes).toUpper());
        m_pListing->item(r, COLUMN_TEXT)->setText(QString::fromStdString(line.text));
        m_pListing->item(r, COLUMN_TEXT)->setToolTip(used ? used->m_used.join(QLatin1Char('\n')) : QString());
        // Every line has a background of its own, which the selection's frame leaves visible.
        const QBrush background = isPc ? QBrush(PC_LINE_COLOR) : m_pListing->palette().base();
        for (int c = 0; c < 4; ++c)
            m_pListing->item(r, c)->setBackground(background);
        // The cast makes the listing run on from FFFF to 0000: a three-byte instruction at FFFE is
        // followed by 0001.
        address = static_cast<uint16_t>(address + line.length);
    }
    // selectRow works with row numbers, so the chosen address is selected anew after each drawing,
    // in case it has moved to another row.
    if (selectedRow >= 0)
        m_pListing->selectRow(selectedRow);
    else
        m_pListing->clearSelection();
    ScrollToPc();
}

// Also runs on a resize, so it respects m_bFollowPc: a listing the user has sent elsewhere is not
// pulled back to PC.
void CDebuggerDock::ScrollToPc()
{
    if (m_bFollowPc && m_nPcRow >= 0)
        m_pListing->scrollToItem(m_pListing->item(m_nPcRow, COLUMN_ADDRESS),
                                 QAbstractItemView::PositionAtCenter);
}

bool CDebuggerDock::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_pListing->viewport() && event->type() == QEvent::Resize)
        ScrollToPc();
    // The resize is just observed and passed on; the table still has to lay itself out for it.
    return QDockWidget::eventFilter(watched, event);
}

void CDebuggerDock::ShowStack()
{
    const CDebugSnapshot& s = *m_pSnapshot;
    const uint16_t sp = s.Register(DebugRegister::SP);
    m_pStack->clear();
    for (int i = 0; i < STACK_WORDS; ++i)
    {
        // The cast wraps the address at the end of memory: with SP = FFFE the second entry is read
        // from 0000.
        const auto address = static_cast<uint16_t>(sp + 2 * i);
        // The low byte comes first: 34 at the address and 12 after it show as 1234. The second
        // address is wrapped by itself, since a word may begin at FFFF.
        const unsigned word =
            s.memory[address] | (static_cast<unsigned>(s.memory[static_cast<uint16_t>(address + 1)]) << 8);
        m_pStack->addItem(QStringLiteral("%1  %2").arg(Hex(address, 4), Hex(word, 4)));
    }
}

void CDebuggerDock::OnRegisterEdited(DebugRegister reg)
{
    QLineEdit* edit = RegisterEdit(reg);
    // Merely passing through a field also ends its editing; without this test, that would write
    // the old value back and report a change.
    if (!edit->isModified())
        return;
    // Cleared before the checks, so a second signal for the same entry does nothing, and Refresh
    // may rewrite the field although it still has the focus.
    edit->setModified(false);
    const DebugRegisterInfo& info = DebugRegisterOf(reg);
    const std::optional<unsigned> value = ParseHexEntry(edit->text(), info.digits);
    const QString name = QString::fromUtf8(info.name);
    if (!value || *value > info.max)
    {
        ShowMessage(QStringLiteral("Ungültiger Wert für %1: „%2“. Erlaubt sind hexadezimal 0 bis %3.")
                        .arg(name, edit->text(), Hex(info.max, 1)));
        // After a refusal the field returns to the value of the last snapshot, so it does not show
        // one the processor does not have.
        edit->setText(Hex(m_pSnapshot->registers[static_cast<int>(reg)], info.digits));
        return;
    }
    if (!m_doc.SetDebugRegister(reg, *value))
    {
        ShowMessage(QStringLiteral("%1 kann nur bei angehaltenem Prozessor geändert werden.").arg(name));
        edit->setText(Hex(m_pSnapshot->registers[static_cast<int>(reg)], info.digits));
        return;
    }
    ShowMessage(QString());
    // A new PC is where the listing shows the processor.
    if (reg == DebugRegister::PC)
        m_bFollowPc = true;
    // The redraw comes before Changed, so an observer that looks at the dock finds the new state.
    Refresh();
    Changed();
}

void CDebuggerDock::OnListingClicked(int row, int column)
{
    if (column != COLUMN_MARGIN || row < 0 || row >= LISTING_LINES)
        return;
    ShowMessage(QString());
    // A label's row records the address of the instruction below it, so a click beside the label
    // toggles the breakpoint there.
    m_doc.ToggleBreakpoint(m_listingAddresses[row]);
    ShowListing();
    Changed();
}

// ShowListing uses this as well: while the source tab is in front, the listing's selection goes to
// the address of the selected source line.
std::optional<uint16_t> CDebuggerDock::SelectedAddress() const
{
    // On the source tab: the first address of the selected line, if it made code.
    if (m_pCodeTabs->currentWidget() == m_pSource)
    {
        const QList<QTableWidgetItem*> lines = m_pSource->selectedItems();
        if (lines.isEmpty() || lines.front()->row() >= static_cast<int>(m_sourceAddresses.size()))
            return std::nullopt;
        // Empty for a line without code, which callers see the same way as no selection.
        return m_sourceAddresses[static_cast<std::size_t>(lines.front()->row())];
    }
    const QList<QTableWidgetItem*> selected = m_pListing->selectedItems();
    if (selected.isEmpty())
        return std::nullopt;
    const int row = selected.front()->row();
    if (row < 0 || row >= LISTING_LINES)
        return std::nullopt;
    return m_listingAddresses[row];
}

void CDebuggerDock::GoToListing(uint16_t address)
{
    // While following, ShowListing could replace the start set below with one near PC. Following
    // resumes with the next stop, a jump in the history, a new PC or a newly loaded source.
    m_bFollowPc = false;
    m_nListingStart = address;
    // Dropped first, so that ShowListing does not carry the listing's old selection over to the
    // new position.
    m_pListing->clearSelection();
    ShowListing();
    // The instruction's line, below its label's.
    m_pListing->selectRow(m_listingIsLabel[0] ? 1 : 0);
    m_pCodeTabs->setCurrentIndex(0);
}

void CDebuggerDock::GoToMemory(uint16_t address)
{
    // The reverse of the address calculation in the model: 1205 leads to row 120 hexadecimal,
    // column 5.
    const QModelIndex index = m_pMemoryModel->index(address / BYTES_PER_ROW, address % BYTES_PER_ROW);
    m_pMemoryView->scrollTo(index, QAbstractItemView::PositionAtTop);
    m_pMemoryView->setCurrentIndex(index);
}

std::optional<uint16_t> CDebuggerDock::ResolveAddress(const QString& text) const
{
    const std::string typed = text.trimmed().toStdString();
    // A label wins over the same letters as a number ("add", "beef"); "name+N" and other cases after.
    if (m_pProgram)
        if (const std::optional<uint16_t> value = m_pProgram->labels.Find(typed))
            return value;
    // Tried after the exact label and before the looser search below, so "1000" is read as a
    // number unless a label has just that name.
    if (const std::optional<unsigned> value = ParseHexEntry(text, 4))
        return static_cast<uint16_t>(*value);
    if (m_pProgram)
        return m_pProgram->labels.Resolve(typed);
    return std::nullopt;
}

void CDebuggerDock::OnGoTo(QLineEdit* edit, bool listing)
{
    const std::optional<uint16_t> address = ResolveAddress(edit->text());
    if (!address)
    {
        // The labels are mentioned only if the loaded program has some; otherwise the hint would
        // offer something that cannot be entered.
        ShowMessage(QStringLiteral("Ungültige Adresse: „%1“. Erlaubt sind hexadezimal 0 bis FFFF%2.")
                        .arg(edit->text(), m_pProgram && !m_pProgram->labels.Empty()
                                               ? QStringLiteral(" und die Marken des Programms")
                                               : QString()));
        return;
    }
    ShowMessage(QString());
    if (listing)
        GoToListing(static_cast<uint16_t>(*address));
    else
        GoToMemory(static_cast<uint16_t>(*address));
}

void CDebuggerDock::OnMemoryEditRefused(uint16_t address, bool typed)
{
    // As in Editable, a trainer that is switched off does not count as running, so there the ROM
    // message is the one that can apply.
    const bool running = m_pSnapshot->powered && !m_pSnapshot->paused;
    // Typing while the processor runs does nothing; anything else says why the byte takes no value.
    if (running && typed)
        return;
    if (running)
        ShowMessage(
            QStringLiteral("Erst anhalten: Speicher lässt sich nur bei angehaltenem Prozessor ändern."));
    else if (!InRam(address))
        ShowMessage(QStringLiteral("ROM ist nur lesbar: %1 liegt außerhalb des RAM (1000 bis 9FFF).")
                        .arg(Hex(address, 4)));
}

bool CDebuggerDock::IsMarked(uint16_t address) const
{
    return m_pMemoryModel->IsMarked(address);
}

// An empty text hides the line, which is how handlers remove an old message after success. Showing
// or hiding it alters the space left for the listing, and the event filter then brings PC's line
// back into view.
void CDebuggerDock::ShowMessage(const QString& text)
{
    m_pMessage->setText(text);
    m_pMessage->setVisible(!text.isEmpty());
}

void CDebuggerDock::Changed()
{
    // The observer is optional. Handlers call this after passing a user's change to the document,
    // not on plain refreshes.
    if (m_changeObserver)
        m_changeObserver();
}

QWidget* CDebuggerDock::CreateSource()
{
    // Starts without rows, which SetProgram creates. The table itself is returned as the tab's
    // page, because SelectedAddress compares the current tab with m_pSource.
    m_pSource = new QTableWidget(0, 3, this);
    m_pSource->setObjectName(QStringLiteral("source"));
    m_pSource->horizontalHeader()->hide();
    m_pSource->verticalHeader()->hide();
    m_pSource->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_pSource->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pSource->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pSource->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pSource->setShowGrid(false);
    m_pSource->setWordWrap(false);
    m_pSource->setItemDelegate(new CListingDelegate(m_pSource));
    m_pSource->verticalHeader()->setDefaultSectionSize(m_pSource->fontMetrics().height() + 2);
    m_pSource->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    m_pSource->setColumnWidth(0, 20);
    m_pSource->setColumnWidth(1, m_pSource->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 8);
    m_pSource->horizontalHeader()->setStretchLastSection(true);
    m_pSource->setToolTip(
        QStringLiteral("Ein Klick in den linken Rand setzt oder löscht einen Haltepunkt an der "
                       "ersten Adresse der Zeile."));
    connect(m_pSource, &QTableWidget::cellClicked, this, [this](int r, int c) { OnSourceClicked(r, c); });
    return m_pSource;
}

void CDebuggerDock::SetProgram(std::shared_ptr<const CProgram> program)
{
    m_pProgram = std::move(program);
    // A null program is allowed and removes names and source, leaving the bare disassembly.
    m_pSymbols = m_pProgram ? std::make_unique<CProgramSymbols>(m_pProgram) : nullptr;
    // The addresses, PC's old row and the table's rows belong together: a row kept from the
    // previous program could point past the end of the new table.
    m_sourceAddresses.clear();
    m_nSourcePcRow = -1;
    m_pSource->setRowCount(0);
    // Without line information there is no source to show, but labels may exist, so the listing is
    // still redrawn.
    if (!m_pProgram || m_pProgram->lines.Empty())
    {
        ShowListing();
        return;
    }
    // The file the student loaded, among the files the listing names (its includes are the others).
    const std::vector<std::filesystem::path>& files = m_pProgram->lines.Files();
    m_nSourceFile = 0;
    for (std::size_t i = 0; i < files.size(); ++i)
    {
        std::error_code error;
        // The overload with an error code does not throw: a file that is missing or cannot be
        // compared counts as a different one. If none matches, the first file stays chosen.
        if (std::filesystem::equivalent(files[i], m_pProgram->file, error))
        {
            m_nSourceFile = i;
            break;
        }
    }
    QFile file(QFile::decodeName(files[m_nSourceFile].c_str()));
    QStringList lines;
    // If the file cannot be opened, the table stays empty, and ShowSource returns at once because
    // there are no addresses.
    if (file.open(QIODevice::ReadOnly))
        lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    // A final line break leaves an empty piece after the split: "a\nb\n" yields three parts, but
    // the file has two lines.
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    m_pSource->setRowCount(static_cast<int>(lines.size()));
    for (int r = 0; r < lines.size(); ++r)
    {
        // Rows count from 0, lines from 1. One entry is added per row, empty ones for lines
        // without code included, so the vector's index is the table's row.
        m_sourceAddresses.push_back(m_pProgram->lines.AddressOf(m_nSourceFile, r + 1));
        QString text = lines[r];
        text.remove(QLatin1Char('\r'));
        text.replace(QLatin1Char('\t'), QStringLiteral("        "));
        m_pSource->setItem(r, 0, new QTableWidgetItem);
        m_pSource->item(r, 0)->setForeground(BREAKPOINT_COLOR);
        auto* number = new QTableWidgetItem(QString::number(r + 1));
        number->setForeground(ROM_TEXT_COLOR);
        number->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (m_sourceAddresses.back())
            number->setToolTip(Hex(*m_sourceAddresses.back(), 4));
        m_pSource->setItem(r, 1, number);
        m_pSource->setItem(r, 2, new QTableWidgetItem(text));
    }
    // Switched before drawing, so that SelectedAddress already answers for the source tab.
    m_pCodeTabs->setCurrentIndex(1);
    m_bFollowPc = true;
    Show(false);
}

void CDebuggerDock::ShowSource(bool running)
{
    // Addresses exist only after SetProgram has been given a program with line information, so
    // m_pProgram can be used below without a test for null.
    if (m_sourceAddresses.empty())
        return;
    const uint16_t pc = m_pSnapshot->Register(DebugRegister::PC);
    int pcRow = -1;
    // PC may stand in an included file, which is not the one shown, or the file may by now have
    // fewer lines than when it was translated. In both cases no row is highlighted.
    if (m_pSnapshot->powered)
        if (const std::optional<CSourceMap::Entry> entry = m_pProgram->lines.At(pc);
            entry && entry->file == m_nSourceFile && entry->line >= 1 && entry->line <= m_pSource->rowCount())
            pcRow = static_cast<int>(entry->line - 1);
    const std::vector<uint16_t> breakpoints = m_doc.GetBreakpoints();
    for (int r = 0; r < m_pSource->rowCount(); ++r)
    {
        const std::optional<uint16_t>& address = m_sourceAddresses[static_cast<std::size_t>(r)];
        const bool isBreak = address && std::binary_search(breakpoints.begin(), breakpoints.end(), *address);
        m_pSource->item(r, 0)->setText(isBreak ? QStringLiteral("●") : QString());
        // Just two rows can change colour: the one PC has left and the one it has reached. The
        // breakpoint marks are renewed in every row, since they can change anywhere.
        if (r == pcRow || r == m_nSourcePcRow)
        {
            const QBrush background = r == pcRow ? QBrush(PC_LINE_COLOR) : m_pSource->palette().base();
            for (int c = 0; c < 3; ++c)
                m_pSource->item(r, c)->setBackground(background);
        }
    }
    // Remembered so that the next drawing can take the highlight off this row; -1 means that none
    // has it.
    m_nSourcePcRow = pcRow;
    // At every stop PC's line comes into view; while the program runs the user may scroll freely.
    if (!running && pcRow >= 0)
        m_pSource->scrollToItem(m_pSource->item(pcRow, 1), QAbstractItemView::EnsureVisible);
}

void CDebuggerDock::OnSourceClicked(int row, int column)
{
    if (column != 0 || row < 0 || row >= static_cast<int>(m_sourceAddresses.size()))
        return;
    const std::optional<uint16_t>& address = m_sourceAddresses[static_cast<std::size_t>(row)];
    // A comment or an empty line has no address, so there is nothing to toggle, and the user is
    // told why.
    if (!address)
    {
        ShowMessage(
            QStringLiteral("Zeile %1 erzeugt keinen Code: Dort kann kein Haltepunkt stehen.").arg(row + 1));
        return;
    }
    ShowMessage(QString());
    m_doc.ToggleBreakpoint(*address);
    // Both tabs show breakpoints, so both are redrawn, not just the one that was clicked.
    ShowListing();
    ShowSource(false);
    Changed();
}

void CDebuggerDock::OnBreakpointEntered()
{
    const std::optional<uint16_t> address = ResolveAddress(m_pBreakpointEdit->text());
    if (!address)
    {
        ShowMessage(
            QStringLiteral("Ungültige Adresse für den Haltepunkt: „%1“.").arg(m_pBreakpointEdit->text()));
        return;
    }
    // Works like a click in the margin: entering an address that already has a breakpoint removes
    // it. The address need not be visible in the listing.
    m_doc.ToggleBreakpoint(*address);
    ShowMessage(QString());
    ShowListing();
    ShowSource(false);
    Changed();
}
