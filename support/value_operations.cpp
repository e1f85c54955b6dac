// Number and Boolean texts for the settings store, today's date, the text
// digest and sounds.
#include <cmath>
#include <vector>

#include "platform/clock.h"
#include "platform/codec.h"
#include "platform/dialogs.h"
#include "platform/sound.h"
#include "platform/runtime_values.h"
#include "support/support_toolbox.h"

namespace support {
namespace {

// The numeric value of a variant as the runtime converts it; text that does
// not read as a number is a type mismatch.
double numberOf(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? -1.0 : 0.0;
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        bool ok = false;
        const double d = v.toString().trimmed().toDouble(&ok);
        if (!ok) throw platform::vb::Error(platform::vb::ErrTypeMismatch, QStringLiteral("Type mismatch"));
        return d;
    }
    default: {
        bool ok = false;
        const double d = v.toDouble(&ok);
        if (!ok) throw platform::vb::Error(platform::vb::ErrTypeMismatch, QStringLiteral("Type mismatch"));
        return d;
    }
    }
}

}  // namespace

QString SupportClass1::ValueToString(const QVariant& A) {
    // The neutral number text without its first character: the blank of a
    // non-negative number, or the minus sign of a negative one.
    return platform::vb::Str(numberOf(A)).mid(1);
}

QString SupportClass1::GetValueToString(const QVariant& Temp) {
    const double n = numberOf(Temp);
    if (n == 0) return QStringLiteral("0");
    return ValueToString(Temp);
}

QString SupportClass1::ChangeBooToString(bool A) {
    return A ? QStringLiteral("1") : QStringLiteral("0");
}

QVariant SupportClass1::MakingDateString() {
    return platform::now().date().toString(QStringLiteral("yyyy/MM/dd"));
}

void SupportClass1::OpenSoundFile(const QString& Fname) {
    if (CheckFileExists(Fname)) platform::playSoundAsync(Fname);
}

QString SupportClass1::GetHashString(const QString& SetStr, int32_t MaxSize) {
    const QByteArray text = platform::toCp932(SetStr);
    int32_t n = MaxSize;
    if (n < 1) {
        n = int32_t(text.size());
        if (n == 0) {
            platform::msgBox(QStringLiteral("I can not make hashing string!\r\nPlease set to [MaxSize]."),
                             platform::vbExclamation | platform::vbOKOnly, QStringLiteral("Error"));
            return QString();
        }
    }
    if (text.size() > n) {
        platform::msgBox(QStringLiteral("I can not make hashing string!\r\n[SetStr] size lager than [Maxsize] size."),
                         platform::vbExclamation | platform::vbOKOnly, QStringLiteral("Error"));
        return QString();
    }

    std::vector<int32_t> a(size_t(n), 0);
    for (qsizetype i = 0; i < text.size(); ++i) a[size_t(i)] = uint8_t(text[i]);

    // The logistic map just below 4, seeded from the first byte.
    const QString d = QString::number(a[0]);
    const double r = 3.99987 + platform::vb::Val(QStringLiteral("0.00000") + d);
    double x = platform::vb::Val(QStringLiteral("0.1") + d);
    auto step = [&] { x = (x * r) * (1.0 - x); };

    for (int32_t k = 0; k < a[0] + 101; ++k) step();

    int32_t v = 0;
    for (int32_t i = 0; i < n; ++i) {
        step();
        v = (int32_t(std::floor(256.0 * x)) + 2 * v) % 256;
        a[size_t(i)] = (a[size_t(i)] + v) % 256;
    }
    for (int32_t j = 0; j < n; ++j) {
        for (int32_t k = 0; k < a[size_t(j)] + 1; ++k) {
            step();
            v = int32_t(std::fmod(std::floor(double(n) * x) + 2.0 * v, double(n)));
        }
        // The original keeps these sums in 16 bits.
        const int32_t sum = a[size_t(j)] + a[size_t(v)] + 2 * v;
        if (sum > 32767) throw platform::vb::Error(platform::vb::ErrOverflow, QStringLiteral("Overflow"));
        a[size_t(j)] = sum % 256;
    }
    for (int32_t i = 0; i < n; ++i) a[size_t(i)] = (a[size_t(i)] + a[size_t(n - 1 - i)]) % 256;

    QString out;
    out.reserve(2 * n);
    for (int32_t i = 0; i < n; ++i) {
        out += QChar(65 + a[size_t(i)] / 16);
        out += QChar(65 + a[size_t(i)] % 16);
    }
    return out;
}

}  // namespace support
