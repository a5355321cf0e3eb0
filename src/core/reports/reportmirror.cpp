/*
 * Reverses the order of the cells in each table row of an HTML string and keeps all other markup
 * and text. parse() builds a tree only from table, thead, tbody, tfoot, tr, td and th; every other
 * tag and all text become plain text nodes inside the nearest of those elements. write() then
 * prints the tree in order and reverses each row's cells unless the nearest enclosing table's
 * opening tag says dir="ltr". Both steps run on one Mirror, which keeps the tree and the stack of
 * open elements between them.
 */
#include "core/reports/reportmirror.h"

#include <QRegularExpression>
#include <QStringList>

#include <vector>

using namespace Qt::StringLiterals;

namespace {

class Mirror
{
public:
    static QString mirror(const QString &html)
    {
        Mirror m;
        m.parse(html);
        QString out;
        // Every input character goes into exactly one node (text, opening tag or closing tag) and
        // is written back once, so the output is exactly as long as the input.
        out.reserve(html.size());
        m.write(m.m_root, false, &out);
        return out;
    }

private:
    struct Node
    {
        QString tag;   // empty for plain text
        QString open;  // the opening tag, or the text
        QString close; // the closing tag (empty when the HTML left it out)
        std::vector<Node> children;
    };

    static bool isCell(const QString &tag) { return tag == u"td" || tag == u"th"; }

    void parse(const QString &html)
    {
        static const QStringList structural = {u"table"_s, u"thead"_s, u"tbody"_s, u"tfoot"_s, u"tr"_s, u"td"_s, u"th"_s};
        m_stack = {&m_root};
        qsizetype pos = 0;
        QString text;
        while (pos < html.size()) {
            const qsizetype lt = html.indexOf(u'<', pos);
            if (lt < 0) {
                text += html.mid(pos);
                break;
            }
            const qsizetype gt = html.indexOf(u'>', lt);
            if (gt < 0) {
                text += html.mid(pos);
                break;
            }
            const QString tagText = html.mid(lt, gt - lt + 1);
            const bool closing = tagText.startsWith(u"</");
            qsizetype n = closing ? 2 : 1;
            QString name;
            // The name is the run of letters and digits after "<" or "</", in lower case. "<TD
            // class=x>" gives td, while "<!--" or "< td" gives an empty name and stays text.
            while (lt + n < gt && html.at(lt + n).isLetterOrNumber())
                name += html.at(lt + n++).toLower();
            text += html.mid(pos, lt - pos);
            pos = gt + 1;
            if (!structural.contains(name)) {
                text += tagText;
                continue;
            }
            // Text seen so far is stored before the structural tag, so it keeps its place next to
            // the cells and rows around it.
            flush(&text);
            if (closing)
                closeTag(name, tagText);
            else
                openTag(name, tagText);
        }
        flush(&text);
    }

    void flush(QString *text)
    {
        if (!text->isEmpty())
            m_stack.back()->children.push_back(Node{QString(), *text, QString(), {}});
        text->clear();
    }

    void openTag(const QString &name, const QString &tagText)
    {
        // Cells and rows whose end tag was left out end where the next one starts.
        auto popWhile = [&](auto pred) {
            // Index 0 is the root, which is never popped, so a stray cell at top level still has a
            // parent.
            while (m_stack.size() > 1 && pred(m_stack.back()->tag))
                m_stack.pop_back();
        };
        if (isCell(name))
            popWhile([](const QString &t) { return isCell(t); });
        else if (name == u"tr")
            popWhile([](const QString &t) { return isCell(t) || t == u"tr"; });
        // The stack holds only the chain from the root to the open element. Appending to the top
        // element's children therefore never moves a node that the stack points to.
        Node *parent = m_stack.back();
        parent->children.push_back(Node{name, tagText, QString(), {}});
        m_stack.push_back(&parent->children.back());
    }

    void closeTag(const QString &name, const QString &tagText)
    {
        // Searches down from the innermost open element. Everything above the match is closed with
        // it and keeps an empty close, so in "<tr><td>A</tr>" the td ends with the row. A closing
        // tag with no open match becomes text.
        for (qsizetype i = m_stack.size() - 1; i > 0; --i) {
            if (m_stack[i]->tag == name) {
                m_stack[i]->close = tagText;
                m_stack.resize(i);
                return;
            }
        }
        m_stack.back()->children.push_back(Node{QString(), tagText, QString(), {}});
    }

    static bool isLtr(const QString &openTag)
    {
        static const QRegularExpression ltr(uR"(\bdir\s*=\s*["']?ltr)"_s, QRegularExpression::CaseInsensitiveOption);
        return openTag.contains(ltr);
    }

    void write(const Node &node, bool ltr, QString *out) const
    {
        // The root also has an empty tag, but it holds children rather than text, so it is told
        // apart by its address.
        if (node.tag.isEmpty() && &node != &m_root) {
            *out += node.open;
            return;
        }
        *out += node.open;
        // Each table decides for itself. A table nested in an ltr table is reversed unless it has
        // dir="ltr" too, and because ltr is passed by value, the outer setting holds again after
        // the inner table.
        if (node.tag == u"table")
            ltr = isLtr(node.open);
        // Non-cell children, such as whitespace between cells, are written first in their own
        // order, then the cells from last to first. "<tr> <td>A</td><td>B</td></tr>" becomes "<tr>
        // <td>B</td><td>A</td></tr>".
        if (node.tag == u"tr" && !ltr) {
            std::vector<const Node *> cells;
            for (const Node &child : node.children) {
                if (isCell(child.tag))
                    cells.push_back(&child);
                else
                    write(child, ltr, out);
            }
            for (auto it = cells.rbegin(); it != cells.rend(); ++it)
                write(**it, ltr, out);
        } else {
            for (const Node &child : node.children)
                write(child, ltr, out);
        }
        *out += node.close;
    }

    Node m_root;
    std::vector<Node *> m_stack;
};

} // namespace

namespace TableMirror {

QString mirror(const QString &html)
{
    return Mirror::mirror(html);
}

} // namespace TableMirror
