// SPDX-License-Identifier: GPL-3.0-or-later
#include "BookConfig.h"

#include "Log.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstring>

// Keeps an XML configuration as a tree of nodes and hands out CConfigElement handles that share
// ownership of them. read() and readBytes() build the tree through parse() and fall back to
// startFresh() when the root element is missing or has another name. write() turns the tree into
// text with toBytes(), writes it through a QSaveFile and, when m_keepOnReplace is set, has
// keepOldFile() save the old file before the commit. Parents own their children, while the pointer
// back to the parent is a plain one, so code that moves a node must keep both sides in step.
struct CConfigNode
{
    enum Kind : quint8 { Document, Element, Text, Comment };

    explicit CConfigNode(Kind k) : kind(k) {}
    ~CConfigNode()
    {
        for (const std::shared_ptr<CConfigNode> &child : children)
            child->parent = nullptr; // a child still held elsewhere lives on, detached
    }

    // Tries the remembered place first and searches all siblings only if another node stands
    // there, so that walking along a long list stays cheap. Returns -1 for a node without a
    // parent.
    int indexInParent() const
    {
        if (!parent)
            return -1;
        const auto &siblings = parent->children;
        // The hint can be out of date: after remove(0), the node that was at 3 is at 2 but still
        // remembers 3. It is therefore checked against the list before use.
        if (indexHint < int(siblings.size()) && siblings[size_t(indexHint)].get() == this)
            return indexHint;
        for (size_t i = 0; i < siblings.size(); ++i) {
            if (siblings[i].get() == this) {
                indexHint = int(i);
                return indexHint;
            }
        }
        return -1;
    }

    // The child must already be detached from any former parent, or it would stand in two lists
    // with only one parent pointer.
    void append(std::shared_ptr<CConfigNode> child)
    {
        child->parent = this;
        child->indexHint = int(children.size());
        children.push_back(std::move(child));
    }

    void remove(int index)
    {
        // Cleared before the erase, which may destroy the node if the list held the last
        // reference. The index must be valid; it is not checked.
        children[size_t(index)]->parent = nullptr;
        children.erase(children.begin() + index);
    }

    Kind kind;
    mutable int indexHint = 0; // where this node was last found among its siblings
    QString tag;               // elements; shared by the elements of one name
    // Elements: the attributes as UTF-8 "name\0value\0..."; text and comments: the text.
    QByteArray data;
    // Not owning, since a shared pointer here would form a cycle with children and neither node
    // would ever be freed. The parent's destructor clears it.
    CConfigNode *parent = nullptr;
    std::vector<std::shared_ptr<CConfigNode>> children;
};

namespace {

const QString ROOT_TAG = QStringLiteral("keyvane");
const QString FILE_COMMENT = QStringLiteral("Keyvane Configuration file");
const QString NAME_ATTRIBUTE = QStringLiteral("name");
const qint64 READ_CHUNK = 64 * 1024;

QByteArray encoded(const QString &fileName)
{
    return QFile::encodeName(fileName);
}

// Calls f(nameStart, nameLength, valueStart, valueLength) for each attribute, in order,
// until it returns false.
template <typename F> void forEachAttribute(const QByteArray &data, F f)
{
    // The pointers given to f point into data and are not NUL-terminated by contract of length, so
    // f must use the lengths and must not change data during the walk. The bytes name\0Etude\0
    // give one call with lengths 4 and 5.
    const char *p = data.constData();
    const char *end = p + data.size();
    while (p < end) {
        const char *name = p;
        const char *nameEnd = static_cast<const char *>(std::memchr(p, 0, size_t(end - p)));
        if (!nameEnd)
            return;
        const char *value = nameEnd + 1;
        const char *valueEnd = static_cast<const char *>(std::memchr(value, 0, size_t(end - value)));
        if (!valueEnd)
            return;
        if (!f(name, int(nameEnd - name), value, int(valueEnd - value)))
            return;
        p = valueEnd + 1;
    }
}

// The offset of the attribute's name in data, and its whole length with both ends.
bool findAttribute(const QByteArray &data, const QByteArray &name, int *at, int *length)
{
    bool found = false;
    const char *start = data.constData();
    forEachAttribute(data, [&](const char *n, int nl, const char *v, int vl) {
        // The lengths are compared first, so "id" does not match an attribute "idx". For id\0A7\0
        // at the start of the block, the offset is 0 and the length 2 + 1 + 2 + 1 = 6, which
        // covers both NULs.
        if (nl == name.size() && std::memcmp(n, name.constData(), size_t(nl)) == 0) {
            *at = int(n - start);
            *length = int(v + vl + 1 - n);
            found = true;
            return false;
        }
        return true;
    });
    return found;
}

// NUL ends a name or value inside the attribute block and has no place in XML.
QByteArray storable(const QString &text)
{
    QByteArray bytes = text.toUtf8();
    bytes.replace('\0', "");
    return bytes;
}

// Tags repeat thousands of times: one shared string per name.
class CTagNames
{
public:
    QString take(QStringView name)
    {
        for (const QString &known : m_names) {
            if (known == name)
                return known;
        }
        QString fresh = name.toString();
        // The limit keeps the linear search short in a file with many different tags; names beyond
        // it still work but each get a string of their own.
        if (m_names.size() < 64)
            m_names.push_back(fresh);
        return fresh;
    }

private:
    std::vector<QString> m_names;
};

// Appends text escaped for an attribute value (quoted) or element content. Characters
// XML 1.0 cannot hold at all (control characters, U+FFFE, U+FFFF) are left out, so that
// what is written can always be read back.
void appendEscaped(QByteArray &out, const char *text, int length, bool attribute)
{
    for (int i = 0; i < length; ++i) {
        // Unsigned, because the bytes of a multi-byte UTF-8 character could be negative as plain
        // char and would then be dropped by the test against 0x20.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '&':
            out += "&amp;";
            continue;
        case '<':
            out += "&lt;";
            continue;
        case '>':
            out += "&gt;";
            continue;
        case '"':
            out += attribute ? "&quot;" : "\"";
            continue;
        case '\n':
            // A reader turns a raw line break or tab in an attribute into a space, so inside
            // attributes both are written as character references. In element content they can
            // stand as they are.
            out += attribute ? "&#xa;" : "\n";
            continue;
        case '\r':
            // Written as a reference everywhere, since XML readers turn a raw carriage return into
            // a line feed.
            out += "&#xd;";
            continue;
        case '\t':
            out += attribute ? "&#x9;" : "\t";
            continue;
        default:
            break;
        }
        if (c < 0x20)
            continue;
        // U+FFFE and U+FFFF are EF BF BE and EF BF BF in UTF-8; masking the last bit of the third
        // byte catches both.
        if (c == 0xEF && i + 2 < length && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
            (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE) {
            // Two here and one from the loop skip the three bytes of the character.
            i += 2;
            continue;
        }
        out += char(c);
    }
}

// Writes one node without its children; toBytes() does the walking. An element with children needs
// two calls, with open true and later false, whereas one without children closes itself with "/>"
// and must not get the second call.
void appendNode(QByteArray &out, const CConfigNode &node, int depth, bool open)
{
    const QByteArray indent(4 * depth, ' ');
    switch (node.kind) {
    case CConfigNode::Element: {
        if (!open) {
            out += indent + "</" + node.tag.toUtf8() + ">\n";
            return;
        }
        out += indent + '<' + node.tag.toUtf8();
        forEachAttribute(node.data, [&](const char *n, int nl, const char *v, int vl) {
            out += ' ';
            out.append(n, nl);
            out += "=\"";
            appendEscaped(out, v, vl, true);
            out += '"';
            return true;
        });
        out += node.children.empty() ? "/>\n" : ">\n";
        return;
    }
    // Text gets a line and an indentation of its own; parse() trims both off again, so they do not
    // pile up from one save to the next.
    case CConfigNode::Text:
        out += indent;
        appendEscaped(out, node.data.constData(), int(node.data.size()), false);
        out += '\n';
        return;
    case CConfigNode::Comment: {
        // "--" cannot stand inside a comment; a comment edited into a file is kept readable.
        QByteArray text = node.data;
        text.replace("--", "- -");
        // A dash at the end would run into the closing mark and make "--->", which XML does not
        // allow.
        if (text.endsWith('-'))
            text += ' ';
        out += indent + "<!--" + text + "-->\n";
        return;
    }
    case CConfigNode::Document:
        return;
    }
}

} // namespace

// ---- CConfigElement ---------------------------------------------------------------------

CConfigElement CConfigElement::create(const QString &tag)
{
    auto node = std::make_shared<CConfigNode>(CConfigNode::Element);
    node->tag = tag;
    return CConfigElement(std::move(node));
}

QString CConfigElement::tagName() const
{
    return d ? d->tag : QString();
}

QString CConfigElement::attribute(const QString &name, const QString &defaultValue) const
{
    if (!d)
        return defaultValue;
    const QByteArray key = name.toUtf8();
    int at = 0;
    int length = 0;
    if (!findAttribute(d->data, key, &at, &length))
        return defaultValue;
    // The value begins after the name and its NUL and stops before the closing NUL. For
    // name\0Etude\0 at offset 0, the value starts at 5 and the length is 11 - 1 - 5 = 5.
    const int valueAt = at + int(key.size()) + 1;
    return QString::fromUtf8(d->data.constData() + valueAt, at + length - 1 - valueAt);
}

bool CConfigElement::hasAttribute(const QString &name) const
{
    int at = 0;
    int length = 0;
    return d && findAttribute(d->data, name.toUtf8(), &at, &length);
}

void CConfigElement::setAttribute(const QString &name, const QString &value)
{
    if (!d)
        return;
    // NULs are taken out before the name is looked up or stored, since one inside it would shift
    // the borders of the attributes that follow. A name with nothing left is refused.
    const QByteArray key = storable(name);
    if (key.isEmpty())
        return;
    QByteArray entry = key + '\0' + storable(value) + '\0';
    int at = 0;
    int length = 0;
    // A known attribute is replaced where it stands, so the order in the file stays the same; a
    // new one goes to the end.
    if (findAttribute(d->data, key, &at, &length))
        d->data.replace(at, length, entry);
    else
        d->data += entry;
}

void CConfigElement::removeAttribute(const QString &name)
{
    int at = 0;
    int length = 0;
    if (d && findAttribute(d->data, name.toUtf8(), &at, &length))
        d->data.remove(at, length);
}

QList<QPair<QString, QString>> CConfigElement::attributes() const
{
    QList<QPair<QString, QString>> result;
    if (d) {
        forEachAttribute(d->data, [&](const char *n, int nl, const char *v, int vl) {
            result.append({QString::fromUtf8(n, nl), QString::fromUtf8(v, vl)});
            return true;
        });
    }
    return result;
}

namespace {

// An empty tag accepts any element; text and comments are passed over by all the element searches.
bool takes(const CConfigNode &node, const QString &tag)
{
    return node.kind == CConfigNode::Element && (tag.isEmpty() || node.tag == tag);
}

} // namespace

CConfigElement CConfigElement::firstChildElement(const QString &tag) const
{
    if (d) {
        for (const std::shared_ptr<CConfigNode> &child : d->children) {
            if (takes(*child, tag))
                return CConfigElement(child);
        }
    }
    return CConfigElement();
}

CConfigElement CConfigElement::lastChildElement(const QString &tag) const
{
    if (d) {
        for (auto it = d->children.rbegin(); it != d->children.rend(); ++it) {
            if (takes(**it, tag))
                return CConfigElement(*it);
        }
    }
    return CConfigElement();
}

CConfigElement CConfigElement::sibling(const QString &tag, int step) const
{
    const int index = d ? d->indexInParent() : -1;
    if (index < 0)
        return CConfigElement();
    const auto &siblings = d->parent->children;
    for (int i = index + step; i >= 0 && i < int(siblings.size()); i += step) {
        if (takes(*siblings[size_t(i)], tag)) {
            // The loop already knows the place, so it refreshes the hint. The next step from that
            // element then finds its index without a search, even after removals have shifted the
            // list.
            siblings[size_t(i)]->indexHint = i;
            return CConfigElement(siblings[size_t(i)]);
        }
    }
    return CConfigElement();
}

CConfigElement CConfigElement::nextSiblingElement(const QString &tag) const
{
    return sibling(tag, 1);
}

CConfigElement CConfigElement::previousSiblingElement(const QString &tag) const
{
    return sibling(tag, -1);
}

CConfigElement CConfigElement::parentElement() const
{
    if (!d || !d->parent || d->parent->kind != CConfigNode::Element)
        return CConfigElement();
    // A handle needs the shared pointer, and the node holds only a plain pointer to its parent.
    // The shared one is therefore fetched from the grandparent's list of children.
    const int index = d->parent->parent ? d->parent->indexInParent() : -1;
    if (index >= 0)
        return CConfigElement(d->parent->parent->children[size_t(index)]);
    // A parent attached nowhere is held only by its handles; none is at hand here.
    return CConfigElement();
}

CConfigElement CConfigElement::appendElement(const QString &tag)
{
    if (!d)
        return CConfigElement();
    CConfigElement child = create(tag);
    d->append(child.d);
    return child;
}

// Moves the child to the end of this element's children, taking it away from its old parent.
// Appending a child already here puts it last. Nothing happens for a null handle or a move that
// would close a loop in the tree.
void CConfigElement::appendChild(const CConfigElement &child)
{
    if (!d || !child.d || child.d == d)
        return;
    // An element cannot go inside itself or one of its own children.
    for (const CConfigNode *up = d->parent; up; up = up->parent) {
        if (up == child.d.get())
            return;
    }
    // Holds the node while its old parent lets go of it, so it cannot be destroyed between the two
    // lists.
    std::shared_ptr<CConfigNode> keep = child.d;
    if (keep->parent)
        keep->parent->remove(keep->indexInParent());
    d->append(std::move(keep));
}

void CConfigElement::removeChild(const CConfigElement &child)
{
    // The node lives on, detached, for as long as a handle refers to it.
    if (d && child.d && child.d->parent == d.get())
        d->remove(child.d->indexInParent());
}

void CConfigElement::sortChildren(
    const QString &tag, const std::function<bool(const CConfigElement &, const CConfigElement &)> &less)
{
    if (!d)
        return;
    // Only the matching elements change places among themselves. With the children comment, B,
    // text, A and a tag that fits A and B, the places are 1 and 3: A moves to 1, B to 3, and the
    // comment and the text stay at 0 and 2.
    std::vector<size_t> places;
    std::vector<CConfigElement> sorted;
    for (size_t i = 0; i < d->children.size(); ++i) {
        if (takes(*d->children[i], tag)) {
            places.push_back(i);
            sorted.push_back(CConfigElement(d->children[i]));
        }
    }
    if (std::is_sorted(sorted.begin(), sorted.end(), less))
        return;
    // Stable, so elements that less() counts as equal keep their order. less() has to be a strict
    // ordering, as for std::sort.
    std::stable_sort(sorted.begin(), sorted.end(), less);
    for (size_t k = 0; k < places.size(); ++k) {
        d->children[places[k]] = sorted[k].d;
        sorted[k].d->indexHint = int(places[k]);
    }
}

// ---- CBookConfig ------------------------------------------------------------------------

CBookConfig::CBookConfig()
{
    startFresh();
}

CBookConfig::~CBookConfig() = default;

CConfigElement CBookConfig::root() const
{
    for (const std::shared_ptr<CConfigNode> &child : m_document->children) {
        if (child->kind == CConfigNode::Element)
            return CConfigElement(child);
    }
    return CConfigElement();
}

void CBookConfig::read(const QString &fileName)
{
    m_fileName = fileName;
    m_keepOnReplace = false;
    m_document = std::make_shared<CConfigNode>(CConfigNode::Document);

    QFile file(fileName);
    const QFileInfo info(fileName);
    // A missing file is an ordinary start and is not logged; the check on the root below then
    // makes the fresh tree.
    if (info.exists()) {
        if (!info.isFile()) {
            logWarn("%s is not a file; the book starts afresh", encoded(fileName).constData());
        } else if (file.open(QIODevice::ReadOnly)) {
            parse(file, fileName);
        } else {
            logWarn("Cannot open xml file %s: %s", encoded(fileName).constData(),
                    file.errorString().toUtf8().constData());
            // A file with content that could not be opened is marked for keeping, so that a later
            // save does not simply replace it.
            m_keepOnReplace = info.size() > 0;
        }
    }
    // A null root has an empty tag name and so lands here too. After an error halfway through the
    // file, the part already read stays in use if its root has the right name.
    if (root().tagName() != ROOT_TAG) {
        if (!root().isNull()) {
            logWarn("%s has the root element %s, not %s; starting afresh", encoded(fileName).constData(),
                    root().tagName().toUtf8().constData(), ROOT_TAG.toUtf8().constData());
            m_keepOnReplace = true;
        }
        startFresh();
    }
}

void CBookConfig::readBytes(const QByteArray &bytes)
{
    // An empty name matches no file, so this call only resets the file name and the flag. The
    // fresh tree it leaves is replaced below.
    read(QString());
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    m_document = std::make_shared<CConfigNode>(CConfigNode::Document);
    parse(buffer, QStringLiteral("the book's configuration"));
    if (root().tagName() != ROOT_TAG) {
        m_keepOnReplace = m_keepOnReplace || !root().isNull();
        startFresh();
    }
}

// Builds the tree as the reader streams through the file, a chunk at a time, so that
// nothing but the tree grows with the file.
void CBookConfig::parse(QIODevice &device, const QString &what)
{
    QXmlStreamReader xml;
    CTagNames tags;
    // The path from the document to the element being read. Plain pointers are enough because the
    // tree owns each node, and the document at the bottom is never popped.
    std::vector<CConfigNode *> open{m_document.get()};
    int skipped = 0;   // depth inside an element left out for being too deep
    int leftOut = 0;   // elements left out
    qint64 fed = 0;    // bytes given to the reader
    bool blank = true; // nothing but white space so far
    bool tooLarge = false;
    bool doctype = false;

    for (;;) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::Invalid) {
            // A premature end only means that the reader has used up what it was fed: more data is
            // added and it goes on from there. Another error, or a device with nothing left, ends
            // the loop.
            if (xml.error() != QXmlStreamReader::PrematureEndOfDocumentError || device.atEnd())
                break;
            // Reached only while the device still has data, so a file of exactly the limit is not
            // counted as too large.
            if (fed >= MAX_BOOK_CONFIG_BYTES) {
                tooLarge = true;
                break;
            }
            const QByteArray chunk = device.read(std::min(READ_CHUNK, MAX_BOOK_CONFIG_BYTES - fed));
            if (chunk.isEmpty())
                break;
            fed += chunk.size();
            if (blank && !chunk.trimmed().isEmpty())
                blank = false;
            xml.addData(chunk);
            continue;
        }
        if (token == QXmlStreamReader::EndDocument)
            break;

        switch (token) {
        case QXmlStreamReader::DTD:
            // Kept out: its entities could make a small file expand without bound.
            doctype = true;
            break;
        case QXmlStreamReader::StartElement: {
            // The document is counted in open, so an element at depth d finds the size at d, and
            // the deepest level allowed is still read. While skipped is above zero it follows the
            // nesting, so the end tag of the first element left out brings it back to zero.
            if (skipped > 0 || int(open.size()) > MAX_BOOK_CONFIG_DEPTH) {
                skipped++;
                leftOut++;
                break;
            }
            auto node = std::make_shared<CConfigNode>(CConfigNode::Element);
            node->tag = tags.take(xml.qualifiedName());
            CConfigElement element(node);
            for (const QXmlStreamAttribute &a : xml.attributes())
                element.setAttribute(a.qualifiedName().toString(), a.value().toString()); // one of each name
            // Gives back the spare room left by appending, which would add up over thousands of
            // elements.
            node->data.squeeze();
            // Taken before the move, which leaves node empty.
            CConfigNode *raw = node.get();
            open.back()->append(std::move(node));
            open.push_back(raw);
            break;
        }
        case QXmlStreamReader::EndElement:
            if (skipped > 0)
                skipped--;
            else if (open.size() > 1)
                open.pop_back();
            break;
        case QXmlStreamReader::Characters:
            // Indentation is the writer's; text inside elements of others is kept.
            if (skipped == 0 && open.size() > 1 && !xml.isWhitespace()) {
                auto node = std::make_shared<CConfigNode>(CConfigNode::Text);
                node->data = xml.text().trimmed().toUtf8();
                open.back()->append(std::move(node));
            }
            break;
        case QXmlStreamReader::Comment:
            if (skipped == 0) {
                auto node = std::make_shared<CConfigNode>(CConfigNode::Comment);
                // Not trimmed, unlike text, because the writer adds no space inside the comment
                // marks. Comments outside the root element are kept as well, under the document.
                node->data = xml.text().toUtf8();
                open.back()->append(std::move(node));
            }
            break;
        default:
            break; // declaration, processing instructions, entity references
        }
        // The break inside the switch leaves only the switch; this one ends the reading.
        if (doctype)
            break;
    }

    const QByteArray name = encoded(what);
    // The order matters: a file cut off at the limit also leaves the reader with a premature end
    // error, and it should be reported as too large, not as broken.
    if (doctype) {
        logError("Cannot setContent on XML file");
        logWarn("%s has a document type declaration, which a book's configuration never has",
                name.constData());
        m_keepOnReplace = true;
    } else if (tooLarge) {
        logError("%s is larger than %lld MB: the book starts from its first %lld MB, and the file is kept "
                 "as %s%s when the book is saved",
                 name.constData(), MAX_BOOK_CONFIG_BYTES >> 20, MAX_BOOK_CONFIG_BYTES >> 20, name.constData(),
                 BOOK_CONFIG_BACKUP_SUFFIX);
        m_keepOnReplace = true;
    } else if (xml.hasError() && !blank) {
        // An empty file is taken as a missing one: there is nothing in it to keep.
        logError("Cannot setContent on XML file");
        logWarn("%s, line %lld, column %lld: %s", name.constData(), xml.lineNumber(), xml.columnNumber(),
                xml.errorString().toUtf8().constData());
        m_keepOnReplace = true;
    }
    // Apart from the chain above, since elements may have been left out of a file that also ended
    // in another error.
    if (leftOut > 0) {
        logError("%s nests elements deeper than %d levels: %d element(s) are left out, and the file is kept "
                 "as %s%s when the book is saved",
                 name.constData(), MAX_BOOK_CONFIG_DEPTH, leftOut, name.constData(),
                 BOOK_CONFIG_BACKUP_SUFFIX);
        m_keepOnReplace = true;
    }
}

void CBookConfig::redirectWrites(const QString &fileName)
{
    m_fileName = fileName;
    // The flag concerned the file that was read. A file found under the new name is replaced
    // without a copy.
    m_keepOnReplace = false;
}

void CBookConfig::close()
{
    startFresh();
    m_fileName.clear();
    m_keepOnReplace = false;
}

void CBookConfig::startFresh()
{
    // Replaces the whole tree. Handles taken before keep their nodes alive, but changes made
    // through them no longer reach the book.
    m_document = std::make_shared<CConfigNode>(CConfigNode::Document);
    auto comment = std::make_shared<CConfigNode>(CConfigNode::Comment);
    comment->data = FILE_COMMENT.toUtf8();
    m_document->append(std::move(comment));
    auto root = std::make_shared<CConfigNode>(CConfigNode::Element);
    root->tag = ROOT_TAG;
    m_document->append(std::move(root));
}

QByteArray CBookConfig::toBytes() const
{
    QByteArray out;
    // Depth first without recursion; each entry is a node and the next child to visit.
    std::vector<std::pair<const CConfigNode *, size_t>> stack{{m_document.get(), 0}};
    while (!stack.empty()) {
        // These are references into the stack, and the push below may move its contents. The child
        // index is therefore advanced before the push, and neither name is used after it.
        auto &[node, next] = stack.back();
        // With only the document on the stack, the depth is -1 and its children are written at 0.
        // With the root on top, it is 0, which fits the root's end tag.
        const int depth = int(stack.size()) - 2; // the document's children are at depth 0
        if (next < node->children.size()) {
            const CConfigNode &child = *node->children[next++];
            appendNode(out, child, depth + 1, true);
            // Has to agree with appendNode(): an element without children has closed itself
            // already and must not come back for an end tag.
            if (child.kind == CConfigNode::Element && !child.children.empty())
                stack.push_back({&child, 0});
            continue;
        }
        if (node->kind == CConfigNode::Element && !node->children.empty())
            appendNode(out, *node, depth, false);
        stack.pop_back();
    }
    return out;
}

bool CBookConfig::write()
{
    if (!isOpen())
        return false;

    const QByteArray text = toBytes();
    if (text.size() > MAX_BOOK_CONFIG_BYTES) {
        // It would be cut short at the next start.
        logError("Cannot save xml file %s", encoded(m_fileName).constData());
        logWarn("It would be larger than %lld MB", MAX_BOOK_CONFIG_BYTES >> 20);
        return false;
    }
    // Writes to a temporary file that takes the place of the old one only in commit(), so each
    // early return below leaves the old configuration untouched by the new text.
    QSaveFile file(m_fileName);
    // In a read-only folder the temporary file cannot be made, so nothing is replaced.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
        logError("Cannot save xml file %s", encoded(m_fileName).constData());
        logWarn("%s", file.errorString().toUtf8().constData());
        return false;
    }
    // Done after the new text is written in full and before the commit, so the old file is copied
    // or moved only when its replacement is ready.
    if (m_keepOnReplace && !keepOldFile())
        return false; // logged; the uncommitted file is discarded
    if (!file.commit()) {
        logError("Cannot save xml file %s", encoded(m_fileName).constData());
        logWarn("%s", file.errorString().toUtf8().constData());
        return false;
    }
    // Cleared only after a successful commit. A failed save tries again to keep the old file, and
    // a later save does not overwrite the backup with a file written here.
    m_keepOnReplace = false;
    return true;
}

bool CBookConfig::keepOldFile()
{
    // Only one backup is held. An older one is removed first, because neither copy() nor rename()
    // of QFile overwrites an existing file.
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

namespace {

// A duplicate's attributes override the first's; its children follow the first's.
void mergeInto(const std::shared_ptr<CConfigNode> &into, const std::shared_ptr<CConfigNode> &from)
{
    // Walks the bytes of one node while changing those of the other, so the two must be different
    // nodes.
    forEachAttribute(from->data, [&](const char *n, int nl, const char *v, int vl) {
        const QByteArray key(n, nl);
        int at = 0;
        int length = 0;
        const QByteArray entry = key + '\0' + QByteArray(v, vl) + '\0';
        if (findAttribute(into->data, key, &at, &length))
            into->data.replace(at, length, entry);
        else
            into->data += entry;
        return true;
    });
    std::vector<std::shared_ptr<CConfigNode>> moved;
    // Empties the duplicate before its children are handed over; otherwise its destructor would go
    // through pointers that have been moved away.
    moved.swap(from->children);
    for (std::shared_ptr<CConfigNode> &child : moved)
        into->append(std::move(child));
}

} // namespace

// Returns the one child with this tag and name, adding it if there is none. Duplicates found on
// the way are merged into the first match and removed; an empty name matches every child with the
// tag, so they all become one.
CConfigElement CBookConfig::findOrAddChild(CConfigElement parent, const QString &tag, const QString &name)
{
    if (parent.isNull())
        return CConfigElement();

    CConfigElement found;
    for (CConfigElement child = parent.firstChildElement(tag); !child.isNull();) {
        // Fetched before the child may be removed, since a detached node has no siblings to go on
        // to.
        const CConfigElement next = child.nextSiblingElement(tag);
        if (name.isEmpty() || child.attribute(NAME_ATTRIBUTE) == name) {
            if (found.isNull()) {
                found = child;
            } else {
                // If two matches hold volume 3 and volume 5, the first ends up with 5 and is
                // followed by the children of both, its own first. With several duplicates the
                // last value wins.
                mergeInto(found.d, child.d);
                parent.removeChild(child);
            }
        }
        child = next;
    }
    if (found.isNull()) {
        found = parent.appendElement(tag);
        if (!name.isEmpty())
            found.setAttribute(NAME_ATTRIBUTE, name);
    }
    return found;
}
