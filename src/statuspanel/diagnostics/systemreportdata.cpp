/*
 * Cuts the text of one log into entries by its dated heading lines. The stricter heading pattern
 * is tried first, the looser one only if that finds nothing, and a text matching neither is kept
 * whole as one undated entry.
 */
#include "systemreportdata.h"

#include <QRegularExpression>

namespace {

const QRegularExpression& RuledDatePattern() {
    static const QRegularExpression s_pattern(QStringLiteral(R"re((?<DATE>.*) - (\/\/=*))re"));
    return s_pattern;
}

// Accepts a heading without slashes: " - ", any number of "=", then the line end. The match also
// takes in the following line.
const QRegularExpression& DatedLinePattern() {
    static const QRegularExpression s_pattern(QStringLiteral(R"re((?<DATE>.*) - (=*\n.*))re"));
    return s_pattern;
}

} // namespace

void SystemReportLogFile_t::SplitEntries(const QString& sName, const QString& sLogText) {
    if (AddEntriesFromMatches(RuledDatePattern().globalMatch(sLogText), sName, sLogText))
        return;
    if (AddEntriesFromMatches(DatedLinePattern().globalMatch(sLogText), sName, sLogText))
        return;
    entries.push_back(std::make_unique<SystemReportLogEntry_t>(SystemReportLogEntry_t{
        sName, QStringLiteral("No date information available"), sLogText, false}));
}

bool SystemReportLogFile_t::AddEntriesFromMatches(QRegularExpressionMatchIterator matches,
                                                  const QString& sName, const QString& sLogText) {
    if (!matches.hasNext())
        return false;
    QRegularExpressionMatch match = matches.next();
    for (;;) {
        const bool bLast = !matches.hasNext();
        const QRegularExpressionMatch next = bLast ? QRegularExpressionMatch() : matches.next();
        const qsizetype nStart = match.capturedStart();
        // An entry ends one character before the next one starts: at its line end.
        const qsizetype nEnd = bLast ? sLogText.size() : next.capturedStart() - 1;
        // The heading stays in the entry's text. With headings at 0 and 11, the first entry is
        // characters 0 to 9, without the line break at 10.
        entries.push_back(std::make_unique<SystemReportLogEntry_t>(SystemReportLogEntry_t{
            sName, match.captured(u"DATE"),
            sLogText.mid(nStart, std::max<qsizetype>(0, nEnd - nStart)), true}));
        if (bLast)
            return true;
        match = next;
    }
}
