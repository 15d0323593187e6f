// The list of recently used documents, kept in the program's settings.
#include "platform/qt/recent_file_list.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace
{
// Load and Save share this group and the names from Key. Save writes the list in memory over the
// whole group, so a change made before Load replaces the stored list.
const QString GROUP = QStringLiteral("Recent File List");
constexpr int MENU_TEXT_MAX = 60;

// Keys count from 1 and the list from 0: index 0 is File1.
QString Key(int index)
{
    return QStringLiteral("File%1").arg(index + 1);
}

// Duplicates are found by comparing text, so a path is made absolute and its "." and ".." parts
// are resolved before it enters the list.
QString Absolute(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}
} // namespace

CRecentFileList::CRecentFileList(QString organization, QString application, int maxSize)
    : m_strOrganization(std::move(organization)), m_strApplication(std::move(application)),
      m_nMaxSize(std::max(maxSize, 0))
{
}

void CRecentFileList::Load()
{
    QSettings settings(m_strOrganization, m_strApplication);
    settings.beginGroup(GROUP);
    m_files.clear();
    for (int i = 0; i < m_nMaxSize; ++i)
    {
        const QString path = settings.value(Key(i)).toString();
        // Gaps close up: with File2 empty, File3 lands at index 1.
        if (!path.isEmpty() && !m_files.contains(path))
            m_files.append(path);
    }
}

void CRecentFileList::Add(const QString& path)
{
    if (path.isEmpty() || m_nMaxSize == 0)
        return;
    const QString absolute = Absolute(path);
    m_files.removeAll(absolute);
    m_files.prepend(absolute);
    while (m_files.size() > m_nMaxSize)
        m_files.removeLast();
    Save();
}

void CRecentFileList::Remove(int index)
{
    if (index < 0 || index >= m_files.size())
        return;
    m_files.removeAt(index);
    Save();
}

QString CRecentFileList::Get(int index) const
{
    return index >= 0 && index < m_files.size() ? m_files.at(index) : QString();
}

QString CRecentFileList::MenuText(int index, const QString& directory) const
{
    QString path = Get(index);
    if (path.isEmpty())
        return {};
    const QString relative = QDir(directory).relativeFilePath(path);
    // A path that climbs out of the directory stays absolute.
    if (!relative.startsWith(QLatin1String("..")))
        path = relative;
    path = QDir::toNativeSeparators(path);
    if (path.size() > MENU_TEXT_MAX)
    {
        // Keep the start of the path and the whole file name where possible.
        const QString name = QFileInfo(path).fileName();
        // For a name of 20 characters the head gets 36: 36, the 3 dots and 21 for the name with
        // its separator make 60. From 53 characters on, the head stays at 3.
        const int head = std::max(3, MENU_TEXT_MAX - static_cast<int>(name.size()) - 4);
        path = path.left(head) + QStringLiteral("...") +
               path.right(std::min<int>(name.size() + 1, MENU_TEXT_MAX));
    }
    // Doubled after the shortening, so that the cut cannot split a pair.
    path.replace(QLatin1Char('&'), QLatin1String("&&"));
    return QStringLiteral("&%1 %2").arg(index + 1).arg(path);
}

void CRecentFileList::Save() const
{
    QSettings settings(m_strOrganization, m_strApplication);
    settings.beginGroup(GROUP);
    // Clears the group first, or a list that became shorter would leave its old last keys behind.
    settings.remove(QString());
    for (int i = 0; i < m_files.size(); ++i)
        settings.setValue(Key(i), m_files.at(i));
}
