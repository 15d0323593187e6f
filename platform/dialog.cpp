// Modal dialogs: the data exchange steps and the exchange pass of a dialog.
#include "platform/dialog.h"

#include <limits>

// Moves a dialog's data into its controls and back. OnInitDialog and OnOK both run UpdateData,
// which builds one CDataExchange and hands it to DoDataExchange; its direction flag decides
// whether each DDX step writes or reads. A DDX step records its control in m_nIDLastControl, so a
// DDV step has to follow directly. A bad entry throws out of the pass, and UpdateData turns that
// into a message, a focus move and false.
std::string MinMaxUIntMessage(unsigned minValue, unsigned maxValue)
{
    return "Bitte eine ganze Zahl von " + std::to_string(minValue) + " bis " + std::to_string(maxValue) +
           " eingeben.";
}

bool ParseUnsigned(const std::string& text, unsigned* value)
{
    std::size_t at = 0;
    const auto blank = [&](std::size_t i) { return text[i] == ' ' || text[i] == '\t'; };
    while (at < text.size() && blank(at))
        ++at;
    const std::size_t start = at;
    unsigned long long number = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
    {
        number = number * 10 + static_cast<unsigned>(text[at] - '0');
        // Testing after each digit stops the number long before the wider type could wrap. With a
        // 32-bit unsigned, 4294967295 passes and 4294967296 is refused.
        if (number > std::numeric_limits<unsigned>::max())
            return false;
    }
    if (at == start)
        return false;
    while (at < text.size() && blank(at))
        ++at;
    if (at != text.size())
        return false;
    *value = static_cast<unsigned>(number);
    return true;
}

void DDX_Text(CDataExchange* pDX, int id, unsigned& value)
{
    pDX->m_nIDLastControl = id;
    if (!pDX->m_bSaveAndValidate)
    {
        pDX->m_controls.SetDlgItemText(id, std::to_string(value));
        return;
    }
    unsigned parsed = 0;
    // Fail throws, so value keeps its old content when the text does not parse.
    if (!ParseUnsigned(pDX->m_controls.GetDlgItemText(id), &parsed))
        pDX->Fail(id, MESSAGE_PARSE_UINT);
    value = parsed;
}

void DDX_IPAddress(CDataExchange* pDX, int id, uint32_t& value)
{
    pDX->m_nIDLastControl = id;
    if (pDX->m_bSaveAndValidate)
        value = pDX->m_controls.GetAddress(id);
    else
        pDX->m_controls.SetAddress(id, value);
}

void DDV_MinMaxUInt(CDataExchange* pDX, unsigned value, unsigned minValue, unsigned maxValue)
{
    if (pDX->m_bSaveAndValidate && (value < minValue || value > maxValue))
        pDX->Fail(pDX->m_nIDLastControl, MinMaxUIntMessage(minValue, maxValue));
}

void CDialog::OnInitDialog(CDialogControls& controls)
{
    UpdateData(controls, false);
}

bool CDialog::OnOK(CDialogControls& controls)
{
    return UpdateData(controls, true);
}

bool CDialog::OnNotify(const NMHDR* pNMHDR, LRESULT* pResult)
{
    (void)pNMHDR, (void)pResult;
    return false;
}

bool CDialog::UpdateData(CDialogControls& controls, bool saveAndValidate)
{
    CDataExchange exchange(controls, saveAndValidate);
    try
    {
        DoDataExchange(&exchange);
        return true;
    }
    catch (const CDataExchangeFailure& failure)
    {
        // The message comes first, then the focus goes to the control that failed.
        controls.MessageBox(failure.what());
        controls.GotoDlgCtrl(failure.m_nID);
        return false;
    }
}
