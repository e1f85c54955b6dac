// Finding the three text blocks in a longer text.
#include "pubkey/public_key_cipher.h"

#include <QStringList>

namespace pubkey::TvMain {

const QString kHeaderLine = QStringLiteral("##### TARN-V2000 PUBLIC KEY SYSTEM #####");
const QString kPublicStart = QStringLiteral("--- PUBLIC KEY START ---");
const QString kPublicEnd = QStringLiteral("--- END ---");
const QString kSecretStart = QStringLiteral("$$$ SECRET KEY START $$$");
const QString kSecretEnd = QStringLiteral("$$$ END $$$");
const QString kEncodedStart = QStringLiteral("=== ENCODING START ===");
const QString kEncodedEnd = QStringLiteral("=== END ===");

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Returns the body between the two marker lines with its line breaks taken out, and puts the whole
// block, header line included, into block. Without a complete block the result is empty, status is
// -1 and block keeps what the caller had in it.
QString findBlock(const QString& received, const QString& startLine, const QString& endLine,
                  QString& block, int16_t& status) {
    const QString text = NormalizeReceivedText(received);
    const QString opening = kHeaderLine + kCrLf + startLine + kCrLf;
    const qsizetype a = text.indexOf(opening);
    if (a >= 0) {
        const qsizetype bodyStart = a + opening.size();
        const qsizetype b = text.indexOf(endLine, bodyStart);
        // A missing end line gives -1, which is below a, so this one test also covers an
        // unfinished block.
        if (b > a) {
            qsizetype blockEnd = b + endLine.size();
            // The line break after the end line belongs to the block, but a block that ends the
            // text may have none.
            if (text.mid(blockEnd, 2) == kCrLf) blockEnd += 2;
            block = text.mid(a, blockEnd - a);
            QString body = text.mid(bodyStart, b - bodyStart);
            body.remove(kCrLf);
            status = 0;
            return body;
        }
    }
    status = -1;
    return QString();
}

}  // namespace

QString NormalizeReceivedText(const QString& text) {
    QString unified = text;
    unified.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Runs after the pairs are replaced: done first, it would turn each CR LF into two line ends
    // and add empty lines.
    unified.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = unified.split(QLatin1Char('\n'));
    // The quote marks are those before the first header line, when that is
    // all that stands before it.
    QString quote;
    for (const QString& line : lines) {
        const qsizetype at = line.indexOf(kHeaderLine);
        if (at < 0) continue;
        const QString before = line.left(at);
        bool marks = true;
        for (const QChar c : before)
            if (c != QLatin1Char('>') && c != QLatin1Char('|') && c != QLatin1Char(' ') && c != QLatin1Char('\t'))
                marks = false;
        // A header at the start of its line gives an empty quote, which also ends the search and
        // means that no prefix is stripped. A header inside a sentence fails the test and the
        // search goes on. With "> > " before the header, that prefix is taken off each line that
        // starts with it.
        if (marks) {
            quote = before;
            break;
        }
    }
    // A mail program may cut the trailing blank of a quoted empty line, so with the quote "> " a
    // line of just ">" must count as empty too.
    QString bareQuote = quote;
    while (!bareQuote.isEmpty() && bareQuote.back().isSpace()) bareQuote.chop(1);
    for (QString& line : lines) {
        if (!quote.isEmpty()) {
            if (line.startsWith(quote)) line.remove(0, quote.size());
            else if (line.trimmed() == bareQuote) line.clear();  // a quoted empty line
        }
        // Blanks a mail program leaves at line ends: spaces, TABs, the
        // non-breaking space (often sent for a trailing blank), the full
        // width space and the invisible zero-width ones.
        while (!line.isEmpty() && (line.back().isSpace() || line.back() == QChar(0x200B) ||
                                   line.back() == QChar(0xFEFF)))
            line.chop(1);
    }
    return lines.join(kCrLf);
}

QString FindEncodedBlock(const QString& text, QString& block, int16_t& status) {
    return findBlock(text, kEncodedStart, kEncodedEnd, block, status);
}

QString FindSecretKeyBlock(const QString& text, QString& block, int16_t& status) {
    return findBlock(text, kSecretStart, kSecretEnd, block, status);
}

QString FindPublicKeyBlock(const QString& text, QString& block, int16_t& status) {
    return findBlock(text, kPublicStart, kPublicEnd, block, status);
}

}  // namespace pubkey::TvMain
