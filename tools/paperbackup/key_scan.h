#pragma once
// Reading a key back from a scan of the printed key page, saved as a
// 460 x 460 bitmap of one-byte palette indices.
//
// A scan is never taken at face value: dark and light are decided by the
// brightness of each palette colour against a threshold found in the scan
// itself; the grid is located by the frame printed around it (so a scan
// may be slightly rotated, shifted or scaled); and the key is given only
// when every cell reads clearly, the cells that the grid leaves blank are
// blank, and the key is not all zeros or all ones. Anything else is
// refused: a key that is not known good is never handed on.
//
// A bitmap without the frame (the program's own bitmap, or a scan of it
// at exactly its size) is read at the fixed cell positions, and then
// every pixel of every cell must agree.
//
// The cells after the last bit, and the dots in the gap around the grid,
// tell a page that carries a check code (its mark, see KeyBitmap) from an
// older page without one; a reading of the mark's cells other than blank or
// the mark is refused. A page is taken as older only when the whole mark
// reads blank: cells, gap dots, and not every key cell of the row beside the
// mark's cells light (a strip laid over the top rows); else it must give its
// code. An older page has no code to catch a
// cell that a stain turned, so there every cell must read as a printed
// cell does, all over its inside; a cell that only mostly reads one way
// (a stain, a smear across it) is refused rather than guessed, and so is a
// page where a corner or an edge of some cell reads unlike the others of
// its kind (the same colours around it) all over the page, where the
// straight edge between a dark and a light cell has a notch in it, or where
// a point away from every edge reads off the paper or the toner by far more
// than the page's own points do.
#include <QByteArray>
#include <functional>

namespace paperbackup {

class KeyScan {
public:
    enum class Outcome {
        Read,         // key holds the 256 key bytes
        NotABitmap,   // not a 460 x 460 bitmap of one-byte palette indices
        NoContrast,   // no clear dark and light in the scan
        Unclear,      // cells that are neither clearly dark nor clearly light
        BlankMarked,  // a cell that the grid leaves blank is dark
        Implausible,  // every key bit is the same
    };

    struct Result {
        Outcome outcome = Outcome::NotABitmap;
        QByteArray key;       // the 256 key bytes when read
        bool framed = false;  // the grid was located by its frame
        bool marked = false;  // the page carries a check code (its mark was read)
    };

    // Reads the scan; yield (when given) runs after each cell.
    static Result Read(const QByteArray& bytes, const std::function<void()>& yield = {});
};

}  // namespace paperbackup
