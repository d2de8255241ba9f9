/*
 * Byte streams in three layers. The base class builds Size, the *Buffer checks and CopyFrom from
 * the virtual Read, Write and Seek. The memory stream keeps a byte vector and a position that may
 * lie past its end. The file stream wraps a POSIX descriptor and accepts only regular files. Read
 * and Write report how many bytes moved, and the *Buffer forms turn a short count into an
 * exception.
 */
#include "platform/Streams.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Seeks to the end and then back to the saved position, so the position is unchanged afterwards; a
// failed file seek makes the result -1.
int64_t TStream::Size() {
    int64_t pos = Seek(0, soCurrent);
    int64_t end = Seek(0, soEnd);
    Seek(pos, soBeginning);
    return end;
}

// A zero count never calls Read, so the empty buffer of an empty vector is never touched.
void TStream::ReadBuffer(void* buffer, int64_t count) {
    if (count != 0 && Read(buffer, count) != count)
        throw EReadError("Erreur de lecture du flux");
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
    if (count != 0 && Write(buffer, count) != count)
        throw EWriteError("Erreur d'écriture du flux");
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
    // Count 0 rewinds the source and copies all of it; any other count copies from the source's
    // current position.
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    // The buffer is capped at 1 MiB, so a 3 MiB copy takes three rounds; a short source read
    // raises EReadError midway, after the earlier pieces are already written.
    std::vector<uint8_t> buf(static_cast<size_t>(std::min<int64_t>(count, 1 << 20)));
    int64_t left = count;
    while (left > 0) {
        int64_t n = std::min<int64_t>(left, static_cast<int64_t>(buf.size()));
        source.ReadBuffer(buf.data(), n);
        WriteBuffer(buf.data(), n);
        left -= n;
    }
    return count;
}

std::vector<uint8_t> ReadRemainingBytes(TStream& stream) {
    // This is negative when the position lies past the end; the clamp below then gives an empty
    // result.
    int64_t left = stream.Size() - stream.Position();
    std::vector<uint8_t> bytes(static_cast<size_t>(std::max<int64_t>(0, left)));
    stream.ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    return bytes;
}

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
    // A position past the end, which Seek allows, reads nothing.
    if (count <= 0 || pos_ >= Size())
        return 0;
    int64_t n = std::min(count, Size() - pos_);
    std::memcpy(buffer, data_.data() + pos_, static_cast<size_t>(n));
    pos_ += n;
    return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
    if (count <= 0)
        return 0;
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    if (pos_ == Size()) {
        // Appending, the common case: no zero fill of room about to be written.
        data_.insert(data_.end(), bytes, bytes + count);
    } else {
        // Writing past the end grows the vector, and resize zero-fills any gap: with size 4,
        // position 6 and 2 bytes written, the size becomes 8 and bytes 4 and 5 are zero.
        if (pos_ + count > Size()) data_.resize(static_cast<size_t>(pos_ + count));
        std::memcpy(data_.data() + pos_, bytes, static_cast<size_t>(count));
    }
    pos_ += count;
    return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
    int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? pos_ : Size();
    // Seeking before the start clamps to 0, while a position past the end is kept, so a later
    // Write extends the data from there.
    pos_ = std::max<int64_t>(0, base + offset);
    return pos_;
}

void TMemoryStream::SetSize(int64_t size) {
    data_.resize(static_cast<size_t>(std::max<int64_t>(0, size)));
    // Shrinking pulls the position back to the new end.
    pos_ = std::min(pos_, Size());
}

void TMemoryStream::Clear() {
    data_.clear();
    pos_ = 0;
}

void TMemoryStream::SetBytes(std::vector<uint8_t> bytes) {
    data_ = std::move(bytes);
    pos_ = 0;
}

void TMemoryStream::LoadFromStream(TStream& s) {
    // Loads the whole source, whatever its position, and leaves the source at its end.
    s.SetPosition(0);
    int64_t n = s.Size();
    std::vector<uint8_t> bytes(static_cast<size_t>(n));
    s.ReadBuffer(bytes.data(), n);
    SetBytes(std::move(bytes));
}

void TMemoryStream::SaveToStream(TStream& s) const {
    s.WriteBuffer(data_.data(), static_cast<int64_t>(data_.size()));
}

// The open failure comes from ReadFileBytes as EFOpenError.
void TMemoryStream::LoadFromFile(const std::string& fileName) { SetBytes(ReadFileBytes(fileName)); }

void TMemoryStream::SaveToFile(const std::string& fileName) const {
    WriteFileAtomic(fileName, data_.data(), data_.size());
}

TFileStream::TFileStream(const std::string& fileName, TFileMode mode) : fileName_(fileName) {
    // Only fmCreate creates or truncates; fmOpenWrite and fmOpenReadWrite need an existing file.
    int flags = mode == fmCreate      ? O_RDWR | O_CREAT | O_TRUNC
                : mode == fmOpenWrite ? O_WRONLY
                : mode == fmOpenReadWrite ? O_RDWR
                                          : O_RDONLY;
    // Without blocking: opening a FIFO would wait for a writer (or reader)
    // and freeze the program. Only regular files are streamed.
    fd_ = ::open(fileName.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
    struct stat st;
    // Folders, FIFOs and devices are closed here and reported as an open or create failure.
    if (fd_ >= 0 && (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd_);
        fd_ = -1;
    }
    // Past this check the descriptor is a regular file, and clearing the non-blocking flag makes
    // later reads and writes wait as usual.
    if (fd_ < 0) {
        if (mode == fmCreate)
            throw EFCreateError(Format("Impossible de créer le fichier %s", fileName.c_str()));
        throw EFOpenError(Format("Impossible d'ouvrir le fichier %s", fileName.c_str()));
    }
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
}

TFileStream::~TFileStream() {
    if (fd_ >= 0)
        ::close(fd_);
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
    int64_t done = 0;
    auto* p = static_cast<uint8_t*>(buffer);
    // Loops over partial reads and retries interrupted ones; end of file or an error stops the
    // loop, and the bytes read so far are returned.
    while (done < count) {
        ssize_t n = ::read(fd_, p + done, static_cast<size_t>(count - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    return done;
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
    int64_t done = 0;
    auto* p = static_cast<const uint8_t*>(buffer);
    while (done < count) {
        // Partial and interrupted writes are resumed the same way as in Read.
        ssize_t n = ::write(fd_, p + done, static_cast<size_t>(count - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    return done;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
    int whence = origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR : SEEK_END;
    off_t r = ::lseek(fd_, offset, whence);
    // A failed seek yields -1, which Size passes on and ReadFileBytes turns into EFOpenError.
    return r < 0 ? -1 : static_cast<int64_t>(r);
}

void TFileStream::SetSize(int64_t size) {
    if (::ftruncate(fd_, size) != 0)
        throw EWriteError("Erreur d'écriture du flux");
}

// Sizes the buffer from the open file, then reads it in one ReadBuffer; a file that shrinks in
// between raises EReadError.
std::vector<uint8_t> ReadFileBytes(const std::string& fileName) {
    TFileStream f(fileName, fmOpenRead);
    int64_t n = f.Size();
    if (n < 0)
        throw EFOpenError(Format("Impossible d'ouvrir le fichier %s", fileName.c_str()));
    std::vector<uint8_t> bytes(static_cast<size_t>(n));
    f.ReadBuffer(bytes.data(), n);
    return bytes;
}

bool FileExists(const std::string& fileName) {
    struct stat st;
    // stat follows links, so a link to a regular file counts, and a folder or a dangling link
    // gives false.
    return ::stat(fileName.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
