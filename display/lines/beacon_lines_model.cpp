// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/lines/beacon_lines_model.h"

#include "decoding/beacon_decoder.h"
#include "decoding/time_stamp.h"
#include "decoding/verdict_notes.h"
#include "display/common/window_fonts.h"

#include <QFont>

#include <algorithm>
#include <climits>

namespace {

// The Verdict column's text for each kind; Other shows "no frame".
QString kindText(VerdictKind kind)
{
    switch (kind) {
    case VerdictKind::Frame:
        return QStringLiteral("frame");
    case VerdictKind::UnsureFrame:
        return QStringLiteral("frame heard unsure");
    case VerdictKind::FrameWithoutMarker:
        return QStringLiteral("frame without the marker");
    case VerdictKind::FrameWithNonHexDigits:
        return QStringLiteral("frame with non-hexadecimal characters");
    case VerdictKind::WrongLength:
        return QStringLiteral("near miss: wrong length");
    case VerdictKind::MisreadMarker:
        return QStringLiteral("near miss: misread marker");
    case VerdictKind::HexWithoutMarker:
        return QStringLiteral("near miss: no marker");
    case VerdictKind::BeaconRest:
        return QStringLiteral("rest of a split beacon");
    case VerdictKind::Other:
        break;
    }
    return QStringLiteral("no frame");
}

// A line that is no frame and has no note is chatter or empty: its verdict says nothing more.
const LineVerdict NOTHING_TO_SAY;

// The Sharing column's text: Waiting and Sending both read "waiting", and a refusal carries the
// server's reply after its prefix.
QString standingText(const FrameStanding &standing)
{
    switch (standing.state) {
    case OutboxState::Sent:
        return QStringLiteral("shared");
    case OutboxState::Refused:
        return QStringLiteral("refused: ") + standing.reply;
    case OutboxState::Waiting:
    case OutboxState::Sending:
        break;
    }
    return QStringLiteral("waiting");
}

// Of a long line, the Payload column shows the start; a cell shows no more anyway.
constexpr qsizetype SHOWN_LINE_TEXT = 200;

// A near miss's line as written, for the Payload column, quoted as the notes quote it.
QString lineText(QStringView line)
{
    // The line is cut to 200 UTF-16 units and handed to quotedText as whole code points; a
    // 250-character line shows its first 200, quoted, then an ellipsis, and the result loses any
    // surrounding whitespace.
    const QList<uint> characters = line.left(SHOWN_LINE_TEXT).toUcs4();
    QString text =
        quotedText(reinterpret_cast<const char32_t *>(characters.constData()), characters.size());
    if (line.size() > SHOWN_LINE_TEXT)
        text += QChar(0x2026); // an ellipsis
    return text.trimmed();
}

} // namespace

// Rows are grown or shrunk only by the difference rather than reset, so a view keeps its scroll
// place and selection: going from 10 rows to 7 removes rows 7 to 9, then marks rows 0 to 6
// changed.
void BeaconLinesModel::setText(const QString &text)
{
    BeaconLines lines(text);
    const int before = rowCount();
    const int after = rowsOf(lines);
    if (after < before)
        beginRemoveRows(QModelIndex(), after, before - 1);
    else if (after > before)
        beginInsertRows(QModelIndex(), before, after - 1);
    m_lines = std::move(lines);
    // Cached verdicts are keyed by line index into the old text, so they are dropped with it,
    // before any view reads the new rows.
    m_verdicts.clear();
    if (after < before)
        endRemoveRows();
    else if (after > before)
        endInsertRows();
    if (const int kept = std::min(before, after))
        emit dataChanged(index(0, 0), index(kept - 1, ColumnCount - 1));
    // Counts the new text together with the standings already held.
    count();
}

void BeaconLinesModel::count()
{
    m_counts = countLines(m_lines, &m_standings);
    emit countsChanged(m_counts);
}

qsizetype BeaconLinesModel::sharedFrames(const QHash<qsizetype, FrameStanding> &standings)
{
    // Only standings in the Sent state count as shared.
    return std::count_if(standings.cbegin(), standings.cend(), [](const FrameStanding &standing) {
        return standing.state == OutboxState::Sent;
    });
}

BeaconLinesModel::Counts
BeaconLinesModel::countLines(const BeaconLines &lines,
                             const QHash<qsizetype, FrameStanding> *standings)
{
    Counts counts;
    for (qsizetype i = 0; i < lines.lineCount(); ++i) {
        // A line counts when it holds more than whitespace; a line with a frame number above 0 is
        // a sure frame unless it carries a note.
        counts.lines += !lines.line(i).trimmed().isEmpty();
        if (lines.frameNumber(i) > 0)
            ++(lines.noted(i) ? counts.notedFrames : counts.sureFrames);
    }
    // Only noted lines can be lost: their verdicts are few to read.
    for (const qsizetype i : lines.notedLines()) {
        const VerdictKind kind = lines.verdict(i).kind;
        // Lost means a near miss of wrong length or with a misread marker; a near miss with no
        // marker does not count.
        counts.lostLines += kind == VerdictKind::WrongLength || kind == VerdictKind::MisreadMarker;
    }
    // Without standings, shared stays -1 and countsText leaves the shared part out.
    if (standings)
        counts.shared = sharedFrames(*standings);
    return counts;
}

QString BeaconLinesModel::countsText(const Counts &counts)
{
    // Singular only for exactly 1, so 0 reads "0 lines".
    const auto many = [](qsizetype n, const char *one, const char *more) {
        return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : more));
    };
    QString text = QStringLiteral("%1: %2, %3 with unsure digits or a note, %4 lost (the marker "
                                  "heard, no frame)")
                       .arg(many(counts.lines, "line", "lines"),
                            many(counts.sureFrames, "frame sure", "frames sure"))
                       .arg(counts.notedFrames)
                       .arg(counts.lostLines);
    if (counts.shared >= 0)
        text += QStringLiteral(", %1 shared").arg(counts.shared);
    return text;
}

void BeaconLinesModel::setNotedOnly(bool notedOnly)
{
    // An unchanged filter returns early, so a view does not lose its selection to a needless
    // reset.
    if (notedOnly == m_notedOnly)
        return;
    // Every row may map to another line, so the whole model is reset rather than changed row by
    // row.
    beginResetModel();
    m_notedOnly = notedOnly;
    endResetModel();
}

int BeaconLinesModel::rowsOf(const BeaconLines &lines) const
{
    const qsizetype rows = m_notedOnly ? qsizetype(lines.notedLines().size()) : lines.lineCount();
    // Qt rows are int, so a longer text shows at most INT_MAX rows.
    return int(std::min<qsizetype>(rows, INT_MAX));
}

qsizetype BeaconLinesModel::lineIndex(int row) const
{
    // In the noted view a row indexes notedLines; row must lie within rowCount.
    return m_notedOnly ? m_lines.notedLines()[size_t(row)] : row;
}

qsizetype BeaconLinesModel::boxPosition(int row) const
{
    // The text before the line holds a CR LF for each line before it, one character in the
    // box.
    const qsizetype line = lineIndex(row);
    return m_lines.lineStart(line) - line;
}

int BeaconLinesModel::frameRow(qsizetype frameNumber) const
{
    const qsizetype line = m_lines.frameLine(frameNumber);
    if (line < 0)
        return -1;
    if (!m_notedOnly)
        return int(line);
    const std::vector<qsizetype> &noted = m_lines.notedLines();
    const auto found = std::lower_bound(noted.begin(), noted.end(), line);
    return found != noted.end() && *found == line ? int(found - noted.begin()) : -1;
}

const LineVerdict &BeaconLinesModel::verdict(qsizetype line) const
{
    // Lines with neither a note nor a frame are not decoded again; they all share one empty
    // verdict.
    if (!m_lines.noted(line) && m_lines.frameNumber(line) == 0)
        return NOTHING_TO_SAY;
    if (const LineVerdict *cached = m_verdicts.object(line))
        return *cached;
    // A miss decodes the line once and hands the new verdict to the cache, which owns it and keeps
    // the last 256.
    auto *read = new LineVerdict(m_lines.verdict(line));
    m_verdicts.insert(line, read);
    return *read;
}

// Chatter has no verdict to give its time; the time written in it is told all the same.
QString BeaconLinesModel::noiseTime(qsizetype line) const
{
    constexpr qsizetype SEARCHED = 65536; // as the decoder searches a long line
    return findTimeStamp(m_lines.line(line).left(SEARCHED));
}

int BeaconLinesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : rowsOf(m_lines);
}

int BeaconLinesModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant BeaconLinesModel::data(const QModelIndex &index, int role) const
{
    // Alignment, font, tooltip, unsure positions and check state are answered before the
    // DisplayRole switch; any other role yields an empty value.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const qsizetype line = lineIndex(index.row());
    const int column = index.column();
    if (role == Qt::TextAlignmentRole && (column == LineColumn || column == FrameColumn))
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    if (role == Qt::FontRole && column == PayloadColumn)
        return fixedPitchFont(9);
    if (role == Qt::ToolTipRole && column == DiagnosticColumn && m_lines.noted(line)) {
        QStringList notes;
        // The tooltip lists the verdict's notes, one per line.
        for (const LineNote &note : verdict(line).notes)
            notes << note.text;
        return notes.join(QLatin1Char('\n'));
    }
    if (role == Qt::ToolTipRole && column == SharingColumn) {
        // A refusal's text in full, or why the last attempt of a frame still waiting failed.
        const auto standing = m_standings.constFind(line);
        // A sent frame has no tooltip, nor does one without a reply.
        if (standing != m_standings.cend() && standing->state != OutboxState::Sent &&
            !standing->reply.isEmpty())
            return standing->reply;
        return {};
    }
    // Non-frames report 0, so no digit is marked; unsure positions 1 and 3 set bits 0 and 2,
    // giving 5.
    if (role == UnsurePositionsRole && column == PayloadColumn)
        return uint(m_lines.frameNumber(line) > 0 ? verdict(line).unsurePositions : 0);
    // A tick shows only while the payload saved at ticking equals the line's payload now; a line
    // changed since shows unticked though its entry stays.
    if (role == Qt::CheckStateRole && column == FrameColumn && tickable(line))
        return m_ticked.value(line) == verdict(line).payload ? Qt::Checked : Qt::Unchecked;
    if (role != Qt::DisplayRole)
        return {};

    switch (column) {
    case LineColumn:
        // Lines are numbered from 1 for the operator.
        return QString::number(line + 1);
    case FrameColumn: {
        const qsizetype frame = m_lines.frameNumber(line);
        if (frame == 0)
            return QString();
        // Frames numbered past FRAME_STORE_CAPACITY are not stored, and the column says so.
        return frame <= FRAME_STORE_CAPACITY ? QString::number(frame)
                                             : QStringLiteral("not stored");
    }
    case SharingColumn: {
        const auto standing = m_standings.constFind(line);
        return standing != m_standings.cend() ? standingText(*standing) : QString();
    }
    case TimeColumn:
        // Plain lines have no verdict time, so their own text is searched instead.
        return m_lines.noted(line) || m_lines.frameNumber(line) > 0 ? verdict(line).time
                                                                    : noiseTime(line);
    case VerdictColumn:
        return kindText(verdict(line).kind);
    case PayloadColumn: {
        // A line that is no frame shows what it holds, as heard: a beacon lost to the noise
        // is told from silence.
        const LineVerdict &lineVerdict = verdict(line);
        if (!lineVerdict.isFrame())
            return lineText(m_lines.line(line));
        return lineVerdict.payload;
    }
    case DiagnosticColumn:
        return verdict(line).diagnostic();
    }
    return {};
}

// A frame with a note is doubtful copy, shared only when the operator ticks it.
bool BeaconLinesModel::tickable(qsizetype line) const
{
    return m_lines.noted(line) && m_lines.frameNumber(line) > 0;
}

Qt::ItemFlags BeaconLinesModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    // Only doubtful frames get a check box; other rows in the Frame column stay plain.
    if (index.isValid() && index.column() == FrameColumn && tickable(lineIndex(index.row())))
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

bool BeaconLinesModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::CheckStateRole || !checkIndex(index, CheckIndexOption::IndexIsValid) ||
        index.column() != FrameColumn)
        return false;
    const qsizetype line = lineIndex(index.row());
    if (!tickable(line))
        return false;
    // Ticking records the payload as it is now, which data later compares against.
    if (value.value<Qt::CheckState>() == Qt::Checked)
        m_ticked.insert(line, verdict(line).payload);
    else
        m_ticked.remove(line);
    emit dataChanged(index, index, {Qt::CheckStateRole});
    // All ticks are sent, not just this one, so the owner can keep the whole set.
    emit tickedLinesChanged(m_ticked);
    return true;
}

void BeaconLinesModel::setTickedLines(const QHash<qsizetype, QString> &ticked)
{
    m_ticked = ticked;
    // Only the Frame column's check state is refreshed; an empty model sends nothing, since
    // index(-1, ...) would be invalid.
    if (const int rows = rowCount())
        emit dataChanged(index(0, FrameColumn), index(rows - 1, FrameColumn), {Qt::CheckStateRole});
}

void BeaconLinesModel::setShareStandings(const QHash<qsizetype, FrameStanding> &standings)
{
    m_standings = standings;
    // The lines are as they were counted: only the frames shared may have changed.
    m_counts.shared = sharedFrames(m_standings);
    emit countsChanged(m_counts);
    if (const int rows = rowCount())
        emit dataChanged(index(0, SharingColumn), index(rows - 1, SharingColumn),
                         {Qt::DisplayRole, Qt::ToolTipRole});
}

QVariant BeaconLinesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // Headers follow the Column enum order; a new column needs its name here in the same place.
    static const char *const HEADERS[ColumnCount] = {"Line",    "Time",    "Verdict",   "Frame",
                                                     "Sharing", "Payload", "Diagnostic"};
    if (section < 0 || section >= ColumnCount)
        return {};
    return QString::fromLatin1(HEADERS[section]);
}
