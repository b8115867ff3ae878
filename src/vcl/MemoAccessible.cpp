// What a screen reader is told of the viewer: the answers of the toolkit's own read-only
// plain-text box, in the same units (a character, a word, a screen line, a line of text), so
// that a reader says what it says in any other Qt program.
#include "vcl/Accessibility.h"
#include "vcl/Memo.h"

#include <QAccessibleWidget>
#include <QDBusMessage>
#include <QFontMetrics>
#include <QScrollBar>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <optional>
#include <utility>

// QtDBus's hook that sees each method call before it is handled: exported by the library,
// declared in a private header only.
void qDBusAddSpyHook(void (*hook)(const QDBusMessage &));

namespace vcl {

class TMemoAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit TMemoAccessible(TMemo *memo) : QAccessibleWidget(memo, QAccessible::EditableText) {}

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text type) const override
    {
        return type == QAccessible::Value ? Memo()->toPlainText() : QAccessibleWidget::text(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.selectableText = true;
        state.multiLine = true;
        if (Memo()->isReadOnly())
            state.readOnly = true;
        else
            state.editable = true;
        return state;
    }

    // ---- the text interface ----

    void selection(int index, int *start, int *end) const override
    {
        *start = *end = 0;
        if (index != 0 || !Memo()->HasSelection())
            return;
        *start = int(Memo()->SelectionStart());
        *end = int(Memo()->SelectionEnd());
    }
    int selectionCount() const override { return Memo()->HasSelection() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override
    {
        if (index == 0)
            Memo()->Select(Memo()->Position(), Memo()->Position());
    }
    void setSelection(int index, int start, int end) override
    {
        if (index == 0)
            Memo()->Select(Valid(start, Memo()->Anchor()), Valid(end, Valid(start, Memo()->Anchor())));
    }
    int cursorPosition() const override { return int(Memo()->Position()); }
    void setCursorPosition(int position) override
    {
        const qsizetype at = Valid(position, Memo()->Position());
        Memo()->Select(at, at);
    }
    // At most ToldAtOnce units from start: a request for the whole of a huge text would freeze
    // the window while its answer is made and sent.
    QString text(int start, int end) const override
    {
        if (end > start)
            end = int(std::min<qsizetype>(end, qsizetype(start) + TMemo::ToldAtOnce));
        return Memo()->TextBetween(start, end);
    }
    int characterCount() const override { return int(Memo()->Text().Size()); }

    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int *start, int *end) const override
    {
        return Told(Boundaries(Valid(offset, Memo()->Position()), type), start, end);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int *start, int *end) const override
    {
        const qsizetype at = Valid(offset, Memo()->Position());
        return Told(Boundaries(Valid(Boundaries(at, type).first - 1, at), type), start, end);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int *start, int *end) const override
    {
        const qsizetype at = Valid(offset, Memo()->Position());
        return Told(Boundaries(Valid(Boundaries(at, type).second, at), type), start, end);
    }

    // The bridge is about to ask for the extents of the range from first to last, both
    // included, as characterRect of first (SeeAccessibilityCall).
    void ExpectRange(qsizetype first, qsizetype last) { range_ = {first, last}; }

    QRect characterRect(int offset) const override
    {
        if (range_ && range_->first == offset) {
            const auto [first, last] = *range_;
            range_.reset();
            return RangeRect(first, last);
        }
        range_.reset();
        return CharacterRect(offset);
    }
    int offsetAtPoint(const QPoint &point) const override
    {
        const QPoint at = Memo()->viewport()->mapFromGlobal(point);
        if (!Memo()->viewport()->rect().contains(at))
            return -1;
        return int(Memo()->PositionAt(at));
    }
    void scrollToSubstring(int start, int end) override
    {
        Memo()->ShowPosition(Valid(end, Memo()->Position()));
        Memo()->ShowPosition(Valid(start, Memo()->Position()));
    }
    QString attributes(int offset, int *start, int *end) const override
    {
        // One run of the box's font over each line of text.
        TMemo *memo = Memo();
        const qsizetype size = memo->Text().Size();
        if (offset == -2)
            offset = int(memo->Position());
        if (offset == -1 || offset == size)
            offset = int(size) - 1;
        if (offset < 0 || offset > size) {
            *start = *end = -1;
            return {};
        }
        const qsizetype line = memo->Text().LineAt(offset);
        *start = int(memo->Text().LineStart(line));
        *end = int(std::min(memo->Text().LineEnd(line) + 1, size));
        const QFont font = memo->font();
        QString family = font.family();
        for (const char *special : {"\\", ":", ",", "=", ";", "\""})
            family.replace(QLatin1String(special), QLatin1Char('\\') + QLatin1String(special));
        QString result = QStringLiteral("font-family:\"%1\";").arg(family);
        if (const int points = int(font.pointSize()); points > 0)
            result += QStringLiteral("font-size:%1pt;").arg(points);
        result += QStringLiteral("font-style:normal;font-weight:normal;text-align:%1;text-position:baseline;")
                      .arg(memo->alignment() & Qt::AlignHCenter ? QStringLiteral("center") : QStringLiteral("left"));
        return result;
    }

private:
    TMemo *Memo() const { return static_cast<TMemo *>(widget()); }

    // Where a character is drawn on the screen, as tall as the font's letters.
    QRect CharacterRect(qsizetype offset) const
    {
        TMemo *memo = Memo();
        if (offset < 0 || offset >= memo->Text().Size())
            return {};
        const QRect caret = memo->CaretRect(offset);
        qsizetype line = 0;
        const TScreenLine screenLine = memo->ScreenLine(offset, &line);
        if (!screenLine.isValid())
            return {};
        const QFontMetrics metrics(memo->font());
        const QString letter = memo->TextBetween(offset, offset + 1);
        const int height = metrics.height();
        const QRect rect(caret.left(), int(caret.top() + screenLine.ascent() + metrics.descent()) - height,
            metrics.horizontalAdvance(letter), height);
        return QRect(memo->viewport()->mapToGlobal(rect.topLeft()), rect.size());
    }

    // What the characters from first to last take together, found from the first and the last
    // character of each screen line the range covers; past a few screens, the rest of the
    // range takes the text area's width down (or up) to its last character.
    QRect RangeRect(qsizetype first, qsizetype last) const
    {
        TMemo *memo = Memo();
        const TText &text = memo->Text();
        first = std::max<qsizetype>(first, 0);
        last = std::min(last, text.Size() - 1);
        QRect rect;
        int screenLines = 0;
        for (qsizetype at = first; at <= last;) {
            if (++screenLines > MeasuredScreenLines) {
                rect |= CharacterRect(last);
                const QRect area(memo->viewport()->mapToGlobal(QPoint(0, 0)), memo->viewport()->size());
                rect.setLeft(std::min(rect.left(), area.left()));
                rect.setRight(std::max(rect.right(), area.right()));
                break;
            }
            qsizetype line = 0;
            const TScreenLine screenLine = memo->ScreenLine(at, &line);
            const qsizetype end = screenLine.isValid()
                ? text.LineStart(line) + screenLine.textStart() + screenLine.textLength()
                : text.LineEnd(line);
            rect |= CharacterRect(at);
            if (const qsizetype to = std::min(last, end - 1); to > at)
                rect |= CharacterRect(to);
            at = std::max(end, at + 1);
        }
        return rect;
    }
    static constexpr int MeasuredScreenLines = 256;

    mutable std::optional<std::pair<qsizetype, qsizetype>> range_;

    // A position the toolkit's cursor takes, or where it was: it keeps its place when given
    // one outside the text.
    qsizetype Valid(qsizetype position, qsizetype otherwise) const
    {
        return position >= 0 && position <= Memo()->Text().Size() ? position : otherwise;
    }

    QString Told(std::pair<qsizetype, qsizetype> range, int *start, int *end) const
    {
        *start = int(range.first);
        *end = int(range.second);
        return Memo()->TextBetween(range.first, range.second);
    }

    // The unit round a position, from where the toolkit's cursor goes to its start to where it
    // goes to its end.
    std::pair<qsizetype, qsizetype> Boundaries(qsizetype at, QAccessible::TextBoundaryType type) const
    {
        TMemo *memo = Memo();
        const TText &text = memo->Text();
        const qsizetype line = text.LineAt(at);
        switch (type) {
        case QAccessible::CharBoundary:
            return {at, memo->NextPosition(at, false)};
        case QAccessible::WordBoundary: {
            // AT-SPI's word (WORD_START, which a screen reader asks for, and the bridge asks
            // either kind as this one): the word, as the toolkit's cursor takes it, with the
            // spaces after it up to the next word's start in its line. The toolkit's own box
            // answers the bare word, so that a reader's word moves lose the word they pass.
            qsizetype start = memo->StartOfWord(at);
            if (start < 0)
                start = at;
            qsizetype end = std::max(memo->EndOfWord(start), start);
            const QString &all = text.String();
            for (const qsizetype lineEnd = text.LineEnd(text.LineAt(start)); end < lineEnd && all[end].isSpace();)
                ++end;
            return {start, end};
        }
        case QAccessible::SentenceBoundary: {
            const qsizetype first = text.LineStart(line);
            std::pair<qsizetype, qsizetype> range{first, text.LineEnd(line)};
            const QString lineText = text.Line(line).toString();
            QTextBoundaryFinder sentences(QTextBoundaryFinder::Sentence, lineText);
            const int within = int(at - first);
            sentences.setPosition(within);
            int previous = within;
            if (!(sentences.boundaryReasons() & QTextBoundaryFinder::StartOfItem))
                previous = int(sentences.toPreviousBoundary());
            const int next = int(sentences.toNextBoundary());
            if (next != -1)
                range.second = first + next;
            if (previous != -1)
                range.first = first + previous;
            return range;
        }
        case QAccessible::LineBoundary:
            return {memo->ScreenLineStart(at), memo->ScreenLineEnd(at)};
        case QAccessible::ParagraphBoundary:
            return {text.LineStart(line), text.LineEnd(line)};
        case QAccessible::NoBoundary:
            break;
        }
        return {0, text.Size()};
    }
};

namespace {

// A screen reader's request for the extents of a range goes to the toolkit's bridge, which
// asks characterRect of every offset from the range's start to its end, the end included,
// counting in an int: an end of 2^31-1 never ends, and a long range costs its length in
// questions. Any program on the accessibility bus can send that. So each such request is seen
// first (QtDBus's spy hook, on the main thread, just before the bridge takes the same
// message): its end is brought into the text, and for the viewer the range becomes its first
// two offsets, the first of which the viewer answers for the whole range.
void SeeAccessibilityCall(const QDBusMessage &message)
{
    if (message.type() != QDBusMessage::MethodCallMessage || message.member() != QLatin1String("GetRangeExtents")
        || message.interface() != QLatin1String("org.a11y.atspi.Text"))
        return;
    QList<QVariant> arguments = message.arguments();
    const QLatin1String prefix("/org/a11y/atspi/accessible/");
    if (arguments.size() != 3 || !message.path().startsWith(prefix))
        return;
    bool ok = false;
    const QAccessible::Id id = message.path().mid(prefix.size()).toUInt(&ok);
    QAccessibleInterface *accessible = ok ? QAccessible::accessibleInterface(id) : nullptr;
    QAccessibleTextInterface *text = accessible ? accessible->textInterface() : nullptr;
    if (!text)
        return;
    const int start = arguments[0].toInt();
    int end = arguments[1].toInt();
    if (end == -1) // the whole text, in the bridge's words
        end = text->characterCount();
    if (end <= start) // answered with nothing
        return;
    end = std::min(end, text->characterCount()); // no character has a place past the text
    if (auto *memo = dynamic_cast<TMemoAccessible *>(accessible)) {
        memo->ExpectRange(start, end);
        end = start + 1;
    }
    arguments[1] = end;
    // The message the bridge gets shares these arguments.
    const_cast<QDBusMessage &>(message).setArguments(arguments);
}

} // namespace

void InstallMemoAccessible()
{
    InstallAccessible<TMemo, TMemoAccessible>();
    static const bool seen = (qDBusAddSpyHook(SeeAccessibilityCall), true);
    Q_UNUSED(seen)
}

} // namespace vcl
