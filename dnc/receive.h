#pragma once
// Cleaning of the bytes that a CNC control sends: the wait for the start
// character, EIA to ISO translation, the filter, the CR / NUL / LF rules and the
// binary mode; and the work file that the cleaned chunks are appended to. No
// widgets and no port here: the receive window feeds each chunk read from the
// port to an RxdReception.
#include <QByteArray>
#include <QByteArrayView>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <array>

namespace lumrik {

// EIA RS-244 code -> ISO character, for the received codes 0..128; codes that
// stand for no character give NUL. 0x80 (end of block) gives LF.
const std::array<unsigned char, 129> &eiaToIsoTable();

// How the received bytes are cleaned (taken from the machine's settings).
struct RxdOptions {
    bool binary = false;        // "BINÄR": every byte from the start character on, unchanged
    bool eia = false;           // "EIA": translate to ISO
    bool waitStartChr = false;  // skip everything before the start character
    int startChr = 0;           // compared with the byte as received (before translation)
    bool kearney = false;       // answer DC1 when the start character arrives
    QByteArray filter;          // characters dropped (compared after translation; not in binary mode)
};

// One chunk's worth of output.
struct RxdChunk {
    QByteArray file;            // what goes to the work file
    QByteArray display;         // what the log shows (CR and NUL kept, LF as CR LF)
    bool sendDc1 = false;       // the start character came with KEARNEY: answer DC1 once
    bool eiaError = false;      // a code above 128 in EIA mode: the chunk ends before it
    qsizetype skipped = 0;      // bytes passed over while waiting for the start character
};

// Processes received bytes chunk by chunk. Its state is the wait for the
// start character and where the last end of block stood, so a chunk split
// anywhere gives the same result.
//
// Ends of block in ISO and EIA: a LF, a CR, CR LF and LF CR CR each end one
// block and are stored as one CR LF, whatever end of block the machine is set
// to send: a CR right after a LF, and a LF right after a CR, belong to the
// end of block before them. NUL and the filter characters are dropped and
// leave that state as it was.
class RxdChunkProcessor {
public:
    explicit RxdChunkProcessor(const RxdOptions &options = {});
    RxdChunk process(QByteArrayView bytes);
    // Appends to `out` instead of returning (no allocation per chunk).
    void process(QByteArrayView bytes, RxdChunk &out);
    bool waitingForStart() const { return wait_; }
    const RxdOptions &options() const { return o_; }

private:
    // What the last stored character was: none of the line ends, a CR that
    // ended a block, a CR LF, or a LF that ended a block.
    enum class End { None, Cr, CrLf, Lf };
    RxdOptions o_;
    bool wait_;
    End end_ = End::None;
    std::array<bool, 256> drop_{};  // filter characters
};

// Where what was received so far stops: nothing of a program yet, in the
// middle of a block, or where a program may end (after an end of block, or
// after the program-end character "%"). Blanks and control codes after the
// last character do not count, so a trailer of NULs or DC4 after the final
// "%" leaves it at its end.
enum class RxdTail { Nothing, InBlock, AtBlockEnd };

// How the stored program ends, followed over the stored bytes chunk by chunk:
// whether it stops where a program may end, and whether a program that began
// with "%" has had its closing "%".
class RxdShape {
public:
    void take(QByteArrayView stored);
    RxdTail tail() const { return tail_; }
    // Its first character is "%".
    bool beganWithPercent() const { return percent_; }
    // It began with "%", and its last character is not a later "%".
    bool closingPercentMissing() const { return percent_ && (last_ != '%' || lastOpens_); }
    // It may be a whole program: it stops at an end of block or "%", and
    // one that began with "%" stops at its closing "%".
    bool complete() const { return tail_ == RxdTail::AtBlockEnd && !closingPercentMissing(); }

private:
    RxdTail tail_ = RxdTail::Nothing;
    bool began_ = false;
    bool percent_ = false;
    unsigned char last_ = 0;    // the last character that is neither blank nor control code
    bool lastOpens_ = false;    // ... is the first one of the program
};

// The work file of a reception: created empty when the reception starts; every
// processed chunk is appended in the order it was read from the port and handed
// to the system at once, and what arrived is on the disk within a second, so a
// crash or a power cut in the middle of a long reception loses nothing older.
//
// When the work file cannot be written (a full disk, a folder gone), nothing of
// the reception is thrown away: what the file holds is read back, the file is
// removed and the reception goes on in memory (inMemory()); fileError() tells
// why.
class RxdReception {
public:
    explicit RxdReception(const RxdOptions &options = {});
    ~RxdReception();

    // Creates (truncates) the file. Throws RkExpected when it cannot be created.
    void open(const QString &path);
    bool isOpen() const { return file_.isOpen(); }
    // Cleans the chunk and appends what is kept, to the file or, once the
    // file has failed, to memory. On an EIA translation error what came
    // before the bad code is kept.
    RxdChunk feed(QByteArrayView bytes);
    // Puts what was written and not yet synced on the disk (no-op otherwise).
    void sync();
    // Flushes and closes the file; a last write that fails moves what the
    // file holds to memory.
    void close();
    // Closes and deletes the file (an aborted or failed reception).
    void discard();

    bool waitingForStart() const { return proc_.waitingForStart(); }
    // How what arrived so far ends (see RxdShape).
    const RxdShape &shape() const { return shape_; }
    RxdTail tail() const { return shape_.tail(); }
    qint64 bytesReceived() const { return received_; }
    // Bytes kept: in the file, or in memory.
    qint64 bytesWritten() const { return written_; }
    QString path() const { return path_; }
    // The work file failed: everything kept is in memory().
    bool inMemory() const { return inMemory_; }
    const QByteArray &memory() const { return memory_; }
    // Why the work file failed (empty while it works).
    QString fileError() const { return fileError_; }

private:
    // The file failed with `why`; `pending` was not written to it.
    void toMemory(const QString &why, QByteArrayView pending);

    RxdChunkProcessor proc_;
    QFile file_;
    QString path_;
    qint64 received_ = 0;
    qint64 written_ = 0;
    qint64 synced_ = 0;        // written_ at the last sync
    RxdShape shape_;
    QElapsedTimer sinceSync_;
    RxdChunk scratch_;
    bool inMemory_ = false;
    QByteArray memory_;
    QString fileError_;
};

// The name the received program is stored under. A name of blanks only is the
// untitled name. Otherwise, unless the name is the untitled name, the
// machine's extension is appended when the name does not already end with it
// (without regard to case). The extension is taken from the first pattern of
// `fileExtension` ("*.NC" gives ".NC", "*.NC;*.H" too); "*.*", a pattern
// without a dot or one whose extension holds a wildcard gives none.
QString rxdTargetName(const QString &name, const QString &fileExtension, const QString &untitled);
// The extension that rule appends, or "" for none.
QString rxdExtension(const QString &fileExtension);

}
