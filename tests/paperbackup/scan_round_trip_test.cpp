// A key printed on the real page, "scanned" with the degradations of a
// real scan (rotation, scale, a misplaced crop, blur, noise, a palette of
// any order), and restored: byte for byte, or refused with the key file
// left alone.
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTransform>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>

#include "platform/dialogs.h"
#include "temp_home.h"
#include "tools/paperbackup/hard_backup.h"
#include "tools/paperbackup/key_bitmap.h"
#include "tools/paperbackup/key_scan.h"
#include "tools/paperbackup/printing.h"

using paperbackup::HardBackup;
using paperbackup::KeyBitmap;
using paperbackup::KeyScan;

namespace {

const QString Template = QStringLiteral(OSKAVEL_TEMPLATE);
// Scanner pixels per pixel of the page as shown on screen.
constexpr double ScanScale = 2;

QString path(const QString& name) { return testsupport::tempHome() + QLatin1Char('/') + name; }

// A key with runs of set and clear bytes (whole rows of dark or light
// cells) among irregular ones.
QByteArray sampleKey() {
    QByteArray key;
    for (int i = 0; i < 256; ++i) key.append(char((i * 151 + 7) & 0xFF));
    for (int i = 40; i < 46; ++i) key[i] = char(0xFF);
    for (int i = 100; i < 106; ++i) key[i] = char(0x00);
    return key;
}

struct PrintedPage {
    QImage image;  // the page at the scanner's resolution
    QRectF frame;  // the frame's outer edge, in the image's pixels
    double scale = ScanScale;  // scanner pixels per pixel of the page
    QString checkCode;  // as printed beside the picture, for the user to type
};

enum class Page { New, Old };

// The page as the program prints it, drawn on white paper.
// A key that the program refuses to print (its bitmap would not read back)
// is drawn directly, as a page made elsewhere might be. An old page is
// drawn as pages were printed before check codes: no code and no mark.
PrintedPage print(QByteArray key, bool refusedByTheProgram = false, double scale = ScanScale,
                  Page kind = Page::New) {
    const QString code = HardBackup::CheckCode(key);
    const QString bitmap = path(QStringLiteral("temp.bmp"));
    if (kind == Page::Old) {
        const QByteArray templ = testsupport::readFile(Template);
        const auto layout = KeyBitmap::ParseLayout(templ);
        testsupport::writeFile(bitmap,
                               KeyBitmap::Compose(templ, KeyBitmap::DrawPixels(key, *layout, false)));
    } else if (refusedByTheProgram) {
        QByteArray copy = key;
        platform::FakeDialogs refusal;
        const QString earlier = testsupport::writeFile(bitmap, "an earlier bitmap");
        EXPECT_TRUE(HardBackup().EncodeBitmap(copy, Template, bitmap));
        EXPECT_EQ(refusal.requests.size(), 1);
        EXPECT_EQ(testsupport::readFile(earlier), QByteArray("an earlier bitmap"));
        const QByteArray templ = testsupport::readFile(Template);
        const auto layout = KeyBitmap::ParseLayout(templ);
        testsupport::writeFile(bitmap, KeyBitmap::Compose(templ, KeyBitmap::DrawPixels(key, *layout)));
    } else {
        EXPECT_FALSE(HardBackup().EncodeBitmap(key, Template, bitmap));
    }
    paperbackup::Printing page;
    EXPECT_TRUE(page.loadPicture(bitmap));
    if (kind == Page::New) page.setCheckCode(code);
    PrintedPage printed;
    printed.scale = scale;
    printed.checkCode = page.CheckCode->text().section(QLatin1Char('\n'), 3).replace(u'\n', u' ');
    printed.image = QImage(page.size() * scale, QImage::Format_RGB32);
    printed.image.fill(Qt::white);
    QPainter painter(&printed.image);
    painter.scale(scale, scale);
    page.render(&painter);
    const int around = KeyBitmap::FrameGap + KeyBitmap::FrameWidth;
    const QRectF frame = QRectF(page.Picture1->geometry()).adjusted(-around, -around, around, around);
    printed.frame = QRectF(frame.topLeft() * scale, frame.size() * scale);
    return printed;
}

enum class Colours { Dithered, GreyReversed };

struct Scan {
    const char* what;
    double angle = 0;    // degrees
    double scale = 1;    // of the picture in the scan, against a loose crop
    QPointF shift;       // of the crop, in pixels of the page
    bool blur = false;
    int noise = 0;       // greatest change of a pixel's brightness
    Colours colours = Colours::Dithered;
    double room = 1.1;   // the crop's side against the frame's
};

void boxBlur(QImage& image) {
    const QImage source = image;
    for (int y = 1; y < image.height() - 1; ++y)
        for (int x = 1; x < image.width() - 1; ++x) {
            int sum = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) sum += qGray(source.pixel(x + dx, y + dy));
            image.setPixel(x, y, qRgb(sum / 9, sum / 9, sum / 9));
        }
}

// What a user makes of the printed page: scanned, cropped a little outside
// the frame, resized to 460 x 460 and saved as a 256-colour bitmap.
QString scanOf(const PrintedPage& page, const Scan& scan, const QString& name) {
    const int side = KeyBitmap::Side;
    QImage out(side, side, QImage::Format_RGB32);
    out.fill(Qt::white);
    {
        const double crop = page.frame.width() * scan.room / scan.scale;
        QTransform t;
        t.translate(side / 2.0, side / 2.0);
        t.rotate(scan.angle);
        t.scale(side / crop, side / crop);
        t.translate(-page.frame.center().x() - scan.shift.x() * page.scale,
                    -page.frame.center().y() - scan.shift.y() * page.scale);
        QPainter painter(&out);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setTransform(t);
        painter.drawImage(0, 0, page.image);
    }
    if (scan.blur) boxBlur(out);
    if (scan.noise) {
        std::mt19937 random(7);
        std::uniform_int_distribution<int> change(-scan.noise, scan.noise);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const int grey = std::clamp(qGray(out.pixel(x, y)) + change(random), 0, 255);
                out.setPixel(x, y, qRgb(grey, grey, grey));
            }
    }
    QImage indexed;
    if (scan.colours == Colours::Dithered) {
        indexed = out.convertToFormat(QImage::Format_Indexed8);
    } else {
        // Grey levels with black at the last index, not at index 0.
        indexed = QImage(side, side, QImage::Format_Indexed8);
        QList<QRgb> table;
        for (int i = 0; i < 256; ++i) table.append(qRgb(255 - i, 255 - i, 255 - i));
        indexed.setColorTable(table);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) indexed.setPixel(x, y, uint(255 - qGray(out.pixel(x, y))));
    }
    const QString file = path(name);
    EXPECT_TRUE(indexed.save(file, "BMP"));
    EXPECT_TRUE(KeyBitmap::ParseLayout(testsupport::readFile(file)).has_value())
        << "a 460 x 460 bitmap of one-byte pixels";
    return file;
}

}  // namespace

TEST(ScanRoundTrip, DegradedScansRestoreTheKeyByteForByte) {
    platform::FakeDialogs fake;
    const QByteArray key = sampleKey();
    const PrintedPage page = print(key);
    const Scan scans[] = {
        // what, angle, scale, shift, blur, noise, colours, room
        {"clean", 0, 1, {}, false, 0, Colours::Dithered, 1.1},
        {"rotated 2 degrees", 2, 1, {}, false, 0, Colours::Dithered, 1.1},
        {"rotated -2 degrees, black at the last index", -2, 1, {}, false, 0, Colours::GreyReversed, 1.1},
        {"3 % larger", 0, 1.03, {}, false, 0, Colours::Dithered, 1.1},
        {"3 % smaller", 0, 0.97, {}, false, 0, Colours::Dithered, 1.1},
        {"half a cell off", 0, 1, {5, -5}, false, 0, Colours::Dithered, 1.1},
        {"all at once, blurred and noisy", 2, 1.03, {-5, 5}, true, 40, Colours::GreyReversed, 1.1},
        {"all at once the other way", -2, 0.97, {5, 5}, true, 40, Colours::Dithered, 1.1},
    };
    for (const Scan& scan : scans) {
        const QString restored = path(QStringLiteral("restored.ky5"));
        testsupport::writeFile(restored, "old");
        fake.requests.clear();
        fake.answerText(page.checkCode);
        EXPECT_FALSE(HardBackup().DecodeBitmap(scanOf(page, scan, QStringLiteral("scan.bmp")), restored))
            << scan.what;
        EXPECT_EQ(testsupport::readFile(restored), QByteArray("-KY5-") + key) << scan.what;
        ASSERT_EQ(fake.requests.size(), 1) << scan.what;
        EXPECT_EQ(fake.requests[0].text, HardBackup::MarkedCheckCodePrompt) << scan.what;
    }
}

// Stains on the printed page: a dark dot (ink, dirt) or a white spot
// (correction fluid, glare) over a few cells, scanned at 150, 200 and 300
// dpi, 450 stained scans of each kind of page. A stain that covers whole
// cells turns them the other way while every cell still reads clearly.
// Each scan of a page with a code is restored with the code typed and with
// it left blank; the same stain on an old page (no code, no mark) with the
// code left blank. Every scan of a page with a code restores the key
// exactly or is refused, and writes no other key under any name: the typed
// code catches a turned cell, and a blank code is refused. An old page has
// no code: it refuses every cell a stain leaves doubtful (a notch in a
// cell's edge, a corner cut off), and what it restores is only ever kept
// aside as unverified, and none of these stains gives a wrong key: one
// that turns a cell also nicks, by a pixel or less, the straight edge of
// some dark cell nearby, or leaves a faint sliver of the cell it turned. (A
// white spot whose whole rim lies on light cells leaves no trace at all.)
TEST(ScanRoundTrip, StainedPagesRestoreExactlyOrAreRefused) {
    platform::FakeDialogs fake;
    const QByteArray key = sampleKey();
    const QByteArray restored = QByteArray("-KY5-") + key;
    const QString folder = testsupport::tempHome() + QStringLiteral("/keys");
    QDir().mkpath(folder);
    const QString target = folder + QStringLiteral("/lib.ky5");
    struct Tally {
        int exact = 0, caughtByTheCode = 0, blankRefused = 0, unclear = 0, keptUnverified = 0;
        int wrongKeptAside = 0;
    };
    Tally typed, blankNew, blankOld;
    // Decodes scan with the answers; returns the last message shown when
    // the key file is left alone. Any key written anywhere in the folder
    // must be the key itself.
    const auto decode = [&](const QString& scan, const QStringList& answers, const std::string& what,
                            Tally& tally) {
        for (const QString& name : QDir(folder).entryList(QDir::Files)) QFile::remove(folder + "/" + name);
        testsupport::writeFile(target, "existing key");
        fake.requests.clear();
        fake.answers.clear();
        for (const QString& a : answers) fake.answerText(a);
        if (!answers[0].isEmpty()) fake.answerButton(platform::vbCancel);  // to a mismatch: no retry
        const bool failed = HardBackup().DecodeBitmap(scan, target);
        const QStringList written = QDir(folder).entryList(QDir::Files);
        for (const QString& name : written) {
            if (name == QLatin1String("lib.ky5") && failed) continue;
            if (testsupport::readFile(folder + "/" + name) == restored) continue;
            // Only an old page's unverified copy may hold a wrong key.
            if (&tally == &blankOld && name != QLatin1String("lib.ky5")) {
                std::printf("%s: a wrong key kept aside as %s\n", what.c_str(), name.toUtf8().constData());
                ++tally.wrongKeptAside;
                continue;
            }
            ADD_FAILURE() << what << ": a wrong key written as " << name.toStdString();
        }
        if (!failed) {
            EXPECT_EQ(written, QStringList{QStringLiteral("lib.ky5")}) << what;
            ++tally.exact;
            return;
        }
        EXPECT_EQ(testsupport::readFile(target), QByteArray("existing key")) << what;
        ASSERT_FALSE(fake.requests.isEmpty()) << what;
        const QString last = fake.requests.last().text;
        if (written.size() == 2 && last.startsWith(HardBackup::UnverifiedText))
            ++tally.keptUnverified;
        else if (written.size() != 1)
            ADD_FAILURE() << what << ": files " << written.join(' ').toStdString();
        else if (last == HardBackup::CheckCodeMismatchText)
            ++tally.caughtByTheCode;
        else if (last == HardBackup::ScanNotReadText)
            ++tally.unclear;
        else if (last == HardBackup::MarkedCheckCodePrompt &&
                 fake.requests[fake.requests.size() - 2].text == HardBackup::CheckCodeRequiredText)
            ++tally.blankRefused;
        else
            ADD_FAILURE() << what << ": " << last.toStdString();
    };
    for (const double dpi : {150.0, 200.0, 300.0}) {
        const PrintedPage page = print(key, false, dpi / 96);
        const PrintedPage old = print(key, false, dpi / 96, Page::Old);
        // Unstained, both pages restore: the page with its code, the old
        // one kept unverified.
        Tally clean, cleanOld;
        decode(scanOf(page, Scan{}, QStringLiteral("clean.bmp")), {page.checkCode}, "clean", clean);
        decode(scanOf(old, Scan{}, QStringLiteral("clean.bmp")), {QString()}, "clean, old page", cleanOld);
        EXPECT_EQ(clean.exact, 1) << dpi << " dpi";
        EXPECT_EQ(cleanOld.keptUnverified, 1) << dpi << " dpi";
        const double cell = KeyBitmap::CellSide * page.scale;
        const QRectF picture = page.frame.adjusted(2 * cell, 2 * cell, -2 * cell, -2 * cell);
        std::mt19937 random{unsigned(dpi)};
        std::uniform_real_distribution<double> where(0.1, 0.9);
        for (const double cells : {1.2, 2.5, 4.0}) {
            for (const QColor& colour : {QColor(Qt::black), QColor(Qt::white)}) {
                for (int spot = 0; spot < 25; ++spot) {
                    const QPointF centre(picture.left() + picture.width() * where(random),
                                         picture.top() + picture.height() * where(random));
                    const std::string what = std::to_string(int(dpi)) + " dpi, " +
                                             (colour == Qt::black ? "dark" : "white") + " spot of " +
                                             std::to_string(cells) + " cells at " +
                                             std::to_string(int(centre.x())) + "," +
                                             std::to_string(int(centre.y()));
                    const auto stainedScan = [&](const PrintedPage& clean) {
                        PrintedPage stained = clean;
                        QPainter painter(&stained.image);
                        painter.setRenderHint(QPainter::Antialiasing);
                        painter.setPen(Qt::NoPen);
                        painter.setBrush(colour);
                        painter.drawEllipse(centre, cells * cell / 2, cells * cell / 2);
                        painter.end();
                        return scanOf(stained, Scan{}, QStringLiteral("stained.bmp"));
                    };
                    const QString scan = stainedScan(page);
                    decode(scan, {page.checkCode}, what + ", code typed", typed);
                    decode(scan, {QString()}, what + ", code left blank", blankNew);
                    decode(stainedScan(old), {QString()}, what + ", old page", blankOld);
                }
            }
        }
    }
    const auto show = [](const char* what, const Tally& t) {
        std::printf("%-24s exact %3d, caught by the code %3d, blank refused %3d, unclear %3d, kept unverified %3d"
                    " (wrong %d)\n",
                    what, t.exact, t.caughtByTheCode, t.blankRefused, t.unclear, t.keptUnverified, t.wrongKeptAside);
    };
    show("code typed:", typed);
    show("blank, page with code:", blankNew);
    show("blank, old page:", blankOld);
    // Each way out is reached: exact, refused as unclear and a clear but
    // wrong reading caught by the code; a page with a code never restores
    // with the code left blank.
    EXPECT_GT(typed.exact, 0);
    EXPECT_GT(typed.unclear, 0);
    EXPECT_GT(typed.caughtByTheCode, 0);
    EXPECT_EQ(blankNew.exact + blankNew.keptUnverified, 0);
    EXPECT_GT(blankNew.blankRefused, 0);
    EXPECT_EQ(blankOld.exact + blankOld.caughtByTheCode + blankOld.blankRefused, 0);
    EXPECT_GT(blankOld.keptUnverified, 0);
    EXPECT_GT(blankOld.unclear, 0);
    // No stained old page at any resolution gives a wrong key (reading
    // every cell as it comes, 42 in 450 did).
    EXPECT_EQ(blankOld.wrongKeptAside, 0);
}

TEST(ScanRoundTrip, ScansThatCannotBeReadWithCertaintyAreRefused) {
    platform::FakeDialogs fake;
    const PrintedPage page = print(sampleKey());
    const double cell = KeyBitmap::CellSide * ScanScale;
    const QRectF picture = page.frame.adjusted(2 * cell, 2 * cell, -2 * cell, -2 * cell);
    // The page with something drawn over it.
    const auto marked = [&](const QRectF& area, const QColor& colour) {
        PrintedPage copy = page;
        QPainter(&copy.image).fillRect(area, colour);
        return copy;
    };
    // A user who crops to the visible ink: the frame and the blank top row
    // of cells are cut off and the rest stretched.
    PrintedPage croppedToInk = page;
    croppedToInk.image = page.image.copy(picture.adjusted(0, cell, 0, 0).toRect()).scaled(
        picture.toRect().size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    croppedToInk.frame = QRectF(croppedToInk.image.rect());

    const struct {
        const char* what;
        PrintedPage page;
        KeyScan::Outcome outcome;
        Colours colours = Colours::Dithered;
    } cases[] = {
        {"cropped to the ink", croppedToInk, KeyScan::Outcome::Unclear, Colours::Dithered},
        {"a cell smudged grey",
         marked(QRectF(picture.left() + 3 * cell, picture.bottom() - cell, cell, cell), QColor(128, 128, 128)),
         KeyScan::Outcome::Unclear, Colours::Dithered},
        {"a blank cell marked", marked(QRectF(picture.right() - cell, picture.top(), cell, cell), Qt::black),
         KeyScan::Outcome::BlankMarked, Colours::Dithered},
        {"all zero bits", print(QByteArray(256, '\0'), true), KeyScan::Outcome::Implausible, Colours::Dithered},
        {"all one bits", print(QByteArray(256, '\xff'), true), KeyScan::Outcome::Implausible, Colours::Dithered},
        // (a picture of one colour is saved with 256 colours only by a
        // palette of its own)
        {"faded to one grey", marked(QRectF(page.image.rect()), QColor(200, 200, 200)),
         KeyScan::Outcome::NoContrast, Colours::GreyReversed},
    };
    const QString kept = testsupport::writeFile(path(QStringLiteral("kept.ky5")), "existing key");
    for (const auto& c : cases) {
        const Scan plain{c.what, 0, 1, {}, false, 0, c.colours, &c == &cases[0] ? 1.0 : 1.1};
        const QString scan = scanOf(c.page, plain, QStringLiteral("scan.bmp"));
        EXPECT_EQ(KeyScan::Read(testsupport::readFile(scan)).outcome, c.outcome) << c.what;
        fake.requests.clear();
        EXPECT_TRUE(HardBackup().DecodeBitmap(scan, kept)) << c.what;
        ASSERT_EQ(fake.requests.size(), 1) << c.what;
        EXPECT_EQ(fake.requests[0].text, HardBackup::ScanNotReadText) << c.what;
        EXPECT_EQ(testsupport::readFile(kept), QByteArray("existing key")) << c.what;
    }
}

// A white strip (a label, tape, correction fluid) laid over the top rows of
// the picture, where the mark's cells lie, its lower edge on a grid line or
// up to 1.5 pixels off it, inside the frame or across it. With the code
// left blank no key is ever written under any name from a page that has a
// code; from an old page only the key itself may be kept aside.
TEST(ScanRoundTrip, AStripOverTheMarkNeverWritesAWrongKey) {
    platform::FakeDialogs fake;
    const QString folder = testsupport::tempHome() + QStringLiteral("/keys");
    QDir().mkpath(folder);
    const QString target = folder + QStringLiteral("/lib.ky5");
    std::mt19937 random(45);
    QByteArray other;
    for (int i = 0; i < 256; ++i) other.append(char(random() & 0xFF));
    int blankRefused = 0, decodes = 0;
    for (const QByteArray& key : {sampleKey(), other}) {
        const QByteArray restored = QByteArray("-KY5-") + key;
        for (const Page kind : {Page::New, Page::Old}) {
            const PrintedPage page = print(key, false, ScanScale, kind);
            const double cell = KeyBitmap::CellSide * page.scale;
            const double around = (KeyBitmap::FrameGap + KeyBitmap::FrameWidth) * page.scale;
            const QRectF picture = page.frame.adjusted(around, around, -around, -around);
            for (const bool acrossTheFrame : {false, true}) {
                for (const double rows : {1.0, 2.0, 3.0}) {
                    for (const double off : {-1.5, -1.0, -0.5, 0.0, 0.5, 1.0, 1.5}) {
                        const double gap = KeyBitmap::FrameGap * page.scale;
                        const QRectF strip =
                            acrossTheFrame ? QRectF(page.frame.left() - cell, page.frame.top() - cell,
                                                    page.frame.width() + 2 * cell,
                                                    picture.top() - page.frame.top() + cell + rows * cell +
                                                        off * page.scale)
                                           : QRectF(picture.left() - gap, picture.top() - gap,
                                                    picture.width() + 2 * gap, gap + rows * cell + off * page.scale);
                        PrintedPage covered = page;
                        QPainter painter(&covered.image);
                        painter.fillRect(strip, Qt::white);
                        painter.end();
                        const QString scan = scanOf(covered, Scan{}, QStringLiteral("strip.bmp"));
                        const std::string what = std::string(kind == Page::New ? "page with code" : "old page") +
                                                 (acrossTheFrame ? ", across the frame" : ", inside the frame") +
                                                 ", " + std::to_string(rows) + " rows " + std::to_string(off);
                        QStringList answers{QString()};
                        if (kind == Page::New) answers << page.checkCode;
                        for (const QString& answer : answers) {
                            for (const QString& name : QDir(folder).entryList(QDir::Files))
                                QFile::remove(folder + "/" + name);
                            testsupport::writeFile(target, "existing key");
                            fake.requests.clear();
                            fake.answers.clear();
                            fake.answerText(answer);
                            fake.answerCancel();  // to the next prompt: give up
                            fake.answerButton(platform::vbCancel);  // to a mismatch: no retry
                            const bool failed = HardBackup().DecodeBitmap(scan, target);
                            ++decodes;
                            for (const QString& name : QDir(folder).entryList(QDir::Files)) {
                                const QByteArray bytes = testsupport::readFile(folder + "/" + name);
                                if (name == QLatin1String("lib.ky5") && bytes == "existing key") continue;
                                EXPECT_EQ(bytes, restored) << what << ": a wrong key written as " << name.toStdString();
                                if (kind == Page::New && answer.isEmpty())
                                    ADD_FAILURE() << what << ": a key written with the code left blank";
                            }
                            if (kind == Page::New && answer.isEmpty() && failed && fake.requests.size() > 1 &&
                                fake.requests[1].text == HardBackup::CheckCodeRequiredText)
                                ++blankRefused;
                        }
                    }
                }
            }
        }
    }
    EXPECT_GT(blankRefused, 0) << "some covered pages still read, and ask for their code";
    EXPECT_GT(decodes, 200);
}

// Clean pages, new and old, of many keys at the lowest usual scanning
// resolution read back: an old page has no code to fall back on, so a
// strictness that refuses clean scans leaves its key unrestorable.
TEST(ScanRoundTrip, CleanPagesOfManyKeysReadAt150Dpi) {
    std::mt19937 random(150);
    int oldRefused = 0, newRefused = 0;
    for (int n = 0; n < 40; ++n) {
        QByteArray key;
        for (int i = 0; i < 256; ++i) key.append(char(random() & 0xFF));
        for (const Page kind : {Page::Old, Page::New}) {
            const PrintedPage page = print(key, false, 150.0 / 96, kind);
            // As a scanner hands it over: a little turned, off-centre, soft.
            const Scan scan{"", (n % 5 - 2) * 0.3, 1, QPointF(n % 3 - 1, n % 4 - 1.5), n % 2 == 0, 6};
            const KeyScan::Result read =
                KeyScan::Read(testsupport::readFile(scanOf(page, scan, QStringLiteral("clean.bmp"))));
            if (read.outcome != KeyScan::Outcome::Read) {
                ++(kind == Page::Old ? oldRefused : newRefused);
                continue;
            }
            EXPECT_EQ(read.key, key) << n;
            EXPECT_EQ(read.marked, kind == Page::New) << n;
        }
    }
    EXPECT_EQ(oldRefused, 0);
    EXPECT_EQ(newRefused, 0);
}
