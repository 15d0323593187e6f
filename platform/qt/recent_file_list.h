// The list of recently used documents, kept in the program's settings.
#pragma once

#include <QString>
#include <QStringList>

// Most recent first, at most GetMaxSize() absolute paths, each once. Every change is written to the settings
// at once, under the group "Recent File List" with the keys File1, File2, ... of the organisation and
// application given.
class CRecentFileList
{
public:
    CRecentFileList(QString organization, QString application, int maxSize);

    // Reads the list from the settings; entries that are empty or repeated are left out.
    void Load();

    // Puts the file at the front (moving it there if it is already listed) and drops what falls off the end.
    void Add(const QString& path);
    void Remove(int index);

    int GetSize() const { return static_cast<int>(m_files.size()); }
    int GetMaxSize() const { return m_nMaxSize; }
    // The path at index, or empty past the end.
    QString Get(int index) const;
    // The text of the entry in a menu: "&1 " and the path, relative to `directory` where the file lies
    // inside it, shortened in the middle when long. Ampersands of the path are shown as such.
    QString MenuText(int index, const QString& directory) const;

private:
    void Save() const;

    QString m_strOrganization;
    QString m_strApplication;
    int m_nMaxSize;
    QStringList m_files;
};
