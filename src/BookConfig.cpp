// SPDX-License-Identifier: GPL-3.0-or-later
#include "BookConfig.h"

#include "Log.h"

#include <QDomComment>
#include <QDomProcessingInstruction>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

const QString ROOT_TAG = QStringLiteral("keyvane");
const QString FILE_COMMENT = QStringLiteral("Keyvane Configuration file");
const QString NAME_ATTRIBUTE = QStringLiteral("name");

QByteArray encoded(const QString &fileName)
{
    return QFile::encodeName(fileName);
}

// The file is written without a declaration as UTF-8; a declaration read from a file
// edited by hand could name another encoding and must not be written back.
void removeDeclaration(QDomDocument &doc)
{
    for (QDomNode node = doc.firstChild(); !node.isNull();) {
        const QDomNode next = node.nextSibling();
        if (node.isProcessingInstruction() && node.toProcessingInstruction().target() == QLatin1String("xml"))
            doc.removeChild(node);
        node = next;
    }
}

} // namespace

void CBookConfig::read(const QString &fileName)
{
    m_fileName = fileName;
    m_keepOnReplace = false;
    m_doc = QDomDocument();

    QFile file(fileName);
    const QFileInfo info(fileName);
    if (info.exists()) {
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray text = file.readAll();
            QString error;
            int line = 0;
            int column = 0;
            // An empty file is taken as a missing one: there is nothing in it to keep.
            if (!text.trimmed().isEmpty() && !m_doc.setContent(text, false, &error, &line, &column)) {
                logError("Cannot setContent on XML file");
                logWarn("%s, line %d, column %d: %s", encoded(fileName).constData(), line, column,
                        error.toUtf8().constData());
                m_keepOnReplace = true;
            }
            removeDeclaration(m_doc);
        } else {
            logWarn("Cannot open xml file %s: %s", encoded(fileName).constData(),
                    file.errorString().toUtf8().constData());
            m_keepOnReplace = info.isFile() && info.size() > 0;
        }
    }

    const QDomElement root = m_doc.documentElement();
    if (root.tagName() != ROOT_TAG) {
        if (!root.isNull()) {
            logWarn("%s has the root element %s, not %s; starting afresh", encoded(fileName).constData(),
                    root.tagName().toUtf8().constData(), ROOT_TAG.toUtf8().constData());
            m_keepOnReplace = true;
        }
        startFresh();
    }
}

void CBookConfig::redirectWrites(const QString &fileName)
{
    m_fileName = fileName;
    m_keepOnReplace = false;
}

void CBookConfig::close()
{
    m_doc = QDomDocument();
    m_fileName.clear();
    m_keepOnReplace = false;
}

void CBookConfig::startFresh()
{
    m_doc = QDomDocument();
    m_doc.appendChild(m_doc.createComment(FILE_COMMENT));
    m_doc.appendChild(m_doc.createElement(ROOT_TAG));
}

bool CBookConfig::write()
{
    if (!isOpen())
        return false;

    const QByteArray text = m_doc.toByteArray(4);
    QSaveFile file(m_fileName);
    // In a read-only folder the temporary file cannot be made, so nothing is replaced.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
        logError("Cannot save xml file %s", encoded(m_fileName).constData());
        logWarn("%s", file.errorString().toUtf8().constData());
        return false;
    }
    if (m_keepOnReplace && !keepOldFile())
        return false; // logged; the uncommitted file is discarded
    if (!file.commit()) {
        logError("Cannot save xml file %s", encoded(m_fileName).constData());
        logWarn("%s", file.errorString().toUtf8().constData());
        return false;
    }
    m_keepOnReplace = false;
    return true;
}

bool CBookConfig::keepOldFile()
{
    const QString backup = m_fileName + BOOK_CONFIG_BACKUP_SUFFIX;
    if (!QFileInfo(m_fileName).isFile())
        return true; // removed since it was read: nothing left to keep

    // A copy leaves the old file in place until the new one replaces it; a file that
    // cannot be read can still be moved.
    const bool kept = (!QFileInfo::exists(backup) || QFile::remove(backup)) &&
                      (QFile::copy(m_fileName, backup) || QFile::rename(m_fileName, backup));
    if (!kept) {
        logError("Cannot keep a copy of %s as %s, so it is not replaced", encoded(m_fileName).constData(),
                 encoded(backup).constData());
        return false;
    }
    logInfo("Kept the configuration file that could not be used as %s", encoded(backup).constData());
    return true;
}

QDomElement CBookConfig::findOrAddChild(QDomElement parent, const QString &tag, const QString &name)
{
    if (parent.isNull())
        return QDomElement();

    QDomElement found;
    for (QDomElement child = parent.firstChildElement(tag); !child.isNull();) {
        const QDomElement next = child.nextSiblingElement(tag);
        if (name.isEmpty() || child.attribute(NAME_ATTRIBUTE) == name) {
            if (found.isNull())
                found = child;
            else
                parent.removeChild(child); // a duplicate
        }
        child = next;
    }
    if (found.isNull()) {
        found = m_doc.createElement(tag);
        if (!name.isEmpty())
            found.setAttribute(NAME_ATTRIBUTE, name);
        parent.appendChild(found);
    }
    return found;
}
