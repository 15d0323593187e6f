// Qt dialogs built from dialog templates, the IPv4 address control and the modal wait for a socket.
#pragma once

#include <array>
#include <functional>
#include <vector>

#include <QDialog>
#include <QFont>
#include <QFrame>
#include <QPointer>
#include <QRect>
#include <QSize>

#include "platform/dialog.h"

class QContextMenuEvent;
class QKeyEvent;
class QLabel;
class QLineEdit;

// Four number fields of 0 to 255 in one frame, with dots between them, like an edit field for an IPv4
// address, which reads as one line of text. A field takes no more than its range allows; '.' or a third
// digit moves on to the next field, and a '.' right after such a move is the one already made. Backspace
// at the start of a field goes back into the one before; Home and End go to the start and the end of the
// whole address; a pasted address fills the fields. Tab enters at the first field and leaves from any.
class CQtIPAddressCtrl : public QFrame
{
public:
    explicit CQtIPAddressCtrl(QWidget* parent = nullptr);

    // Host byte order with the first field in the top byte; a blank field counts as 0.
    uint32_t GetAddress() const;
    void SetAddress(uint32_t address);
    QLineEdit* Field(int index) const { return m_fields[static_cast<std::size_t>(index)]; }

    // Called when the user has changed a field: its index and value (-1 while blank).
    std::function<void(int field, int value)> m_onFieldChanged;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int FieldIndex(QObject* watched) const;
    void MoveToField(int index, bool selectAll);
    bool OnKeyPress(int index, const QKeyEvent* key);
    // Puts a pasted address (or its first parts) into the fields from `index` on; false if the text is no
    // such address, which leaves every field as it was.
    bool PasteAddress(int index, const QString& text);
    void ShowContextMenu(int index, const QContextMenuEvent* event);
    void NotifyFieldChanged(int index);

    std::array<QLineEdit*, 4> m_fields{};
    std::array<QLabel*, 3> m_dots{};
    int m_nMovedOnTo = -1; // the field just entered by a third digit, until the next key
};

// A dialog window built from a CDialog's template, its controls placed in dialog units of the dialog
// font. It is the CDialog's view of its controls: the data exchange runs on it when it is built and when
// OK is pressed, and a refused OK keeps it open.
class CQtDialog : public QDialog, public CDialogControls
{
public:
    CQtDialog(CDialog& dialog, QWidget* parent = nullptr);

    // The font that "MS Shell Dlg" stands for: the system's general font at the template's point size.
    static QFont DialogFont(const DialogTemplate& dialogTemplate);
    // The average character width and the height of a font, the base of dialog units.
    static QSize BaseUnits(const QFont& font);
    // Dialog units of this dialog in pixels.
    QRect DialogToPixels(int x, int y, int cx, int cy) const;

    // The control of a template item (by its index in the template), or of a control number.
    QWidget* Item(std::size_t index) const { return index < m_items.size() ? m_items[index] : nullptr; }
    QWidget* Control(int id) const;

    std::string GetDlgItemText(int id) const override;
    void SetDlgItemText(int id, const std::string& text) override;
    uint32_t GetAddress(int id) const override;
    void SetAddress(int id, uint32_t address) override;
    void GotoDlgCtrl(int id) override;
    void MessageBox(const std::string& text) override;

    void accept() override;

protected:
    // Tab and Shift+Tab visit the template's tab stops in its order, the address control as one stop.
    bool focusNextPrevChild(bool next) override;

private:
    QWidget* CreateItem(const DialogItem& item);

    CDialog& m_dialog;
    QSize m_baseUnits;
    std::vector<QWidget*> m_items;
};

// The dialog host of the Qt program: dialogs and waits are modal to the parent window and run a nested
// event loop, so the windows repaint and posted commands run meanwhile.
class CQtDialogHost : public CDialogHost
{
public:
    explicit CQtDialogHost(QWidget* parent = nullptr) : m_pParent(parent) {}
    void SetParent(QWidget* parent) { m_pParent = parent; }

    int DoModal(CDialog& dialog) override;
    // The event loop watches the socket alongside the windows; nothing polls it on a timer.
    WaitResult WaitReadable(SOCKET s, const std::string& caption, const std::string& text) override;

    // The object name of the wait box, for finding it among the top-level widgets.
    static constexpr const char* WAIT_BOX_NAME = "socketWaitBox";

private:
    QPointer<QWidget> m_pParent;
};
