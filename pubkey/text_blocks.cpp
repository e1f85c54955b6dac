// Finding the three text blocks in a longer text.
#include "pubkey/tv_main.h"

namespace TvMain {

const QString kHeaderLine = QStringLiteral("##### TARN-V2000 PUBLIC KEY SYSTEM #####");
const QString kPublicStart = QStringLiteral("--- PUBLIC KEY START ---");
const QString kPublicEnd = QStringLiteral("--- END ---");
const QString kSecretStart = QStringLiteral("$$$ SECRET KEY START $$$");
const QString kSecretEnd = QStringLiteral("$$$ END $$$");
const QString kEncodedStart = QStringLiteral("=== ENCODING START ===");
const QString kEncodedEnd = QStringLiteral("=== END ===");

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QString findBlock(const QString& text, const QString& startLine, const QString& endLine,
                  QString& block, int16_t& status) {
    const QString opening = kHeaderLine + kCrLf + startLine + kCrLf;
    const qsizetype a = text.indexOf(opening);
    if (a >= 0) {
        const qsizetype bodyStart = a + opening.size();
        const qsizetype b = text.indexOf(endLine, bodyStart);
        if (b > a) {
            qsizetype blockEnd = b + endLine.size();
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

QString FindEncodedBlock(const QString& text, QString& block, int16_t& status) {
    return findBlock(text, kEncodedStart, kEncodedEnd, block, status);
}

QString FindSecretKeyBlock(const QString& text, QString& block, int16_t& status) {
    return findBlock(text, kSecretStart, kSecretEnd, block, status);
}

QString FindPublicKeyBlock(const QString& text, QString& block, int16_t& status) {
    return findBlock(text, kPublicStart, kPublicEnd, block, status);
}

}  // namespace TvMain
