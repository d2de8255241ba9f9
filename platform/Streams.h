#pragma once
// Byte streams as the class library has them: a position, a size, reads and
// writes that may be partial, and the *Buffer forms that raise when short.
#include "platform/SysUtils.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class EStreamError : public Exception {
public:
    using Exception::Exception;
};
class EReadError : public EStreamError {
public:
    using EStreamError::EStreamError;
};
class EWriteError : public EStreamError {
public:
    using EStreamError::EStreamError;
};
class EFCreateError : public EStreamError {
public:
    using EStreamError::EStreamError;
};
class EFOpenError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

enum TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
public:
    virtual ~TStream() = default;
    // Reads or writes up to count bytes; returns how many were moved.
    virtual int64_t Read(void* buffer, int64_t count) = 0;
    virtual int64_t Write(const void* buffer, int64_t count) = 0;
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;

    int64_t Position() { return Seek(0, soCurrent); }
    void SetPosition(int64_t p) { Seek(p, soBeginning); }
    virtual int64_t Size();
    virtual void SetSize(int64_t size) = 0;

    // Raise EReadError "Erreur de lecture du flux" / EWriteError "Erreur
    // d'écriture du flux" when fewer bytes move than asked.
    void ReadBuffer(void* buffer, int64_t count);
    void WriteBuffer(const void* buffer, int64_t count);
    // Copies count bytes from source (count 0: all of source, from its start).
    int64_t CopyFrom(TStream& source, int64_t count);
};

// Everything from the stream's position to its end.
std::vector<uint8_t> ReadRemainingBytes(TStream& stream);

class TMemoryStream : public TStream {
public:
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return static_cast<int64_t>(data_.size()); }
    void SetSize(int64_t size) override;
    void Clear();

    const uint8_t* Memory() const { return data_.data(); }
    const std::vector<uint8_t>& Bytes() const { return data_; }
    void SetBytes(std::vector<uint8_t> bytes);
    // Room for that many bytes in all, so large writes land without moving.
    void Reserve(int64_t capacity) { data_.reserve(size_t(std::max<int64_t>(capacity, 0))); }

    void LoadFromStream(TStream& s);
    void SaveToStream(TStream& s) const;
    // Raise EFOpenError / EFCreateError with the file name on failure;
    // SaveToFile never leaves a half-written file behind.
    void LoadFromFile(const std::string& fileName);
    void SaveToFile(const std::string& fileName) const;

private:
    std::vector<uint8_t> data_;
    int64_t pos_ = 0;
};

enum TFileMode { fmOpenRead, fmOpenWrite, fmOpenReadWrite, fmCreate };

// A file opened for reading or created for writing (UTF-8 path).
class TFileStream : public TStream {
public:
    // EFOpenError "Impossible d'ouvrir le fichier <name>" or EFCreateError
    // "Impossible de créer le fichier <name>", also for anything but a
    // regular file (a folder, a FIFO, a device), which is opened without
    // waiting on it.
    TFileStream(const std::string& fileName, TFileMode mode);
    ~TFileStream() override;
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    void SetSize(int64_t size) override;
    const std::string& FileName() const { return fileName_; }

private:
    std::string fileName_;
    int fd_ = -1;
};

// Whole-file helpers. ReadFileBytes raises EFOpenError; WriteFileAtomic
// writes to a temporary file beside the target and renames it over the
// target only when everything was written, so a failure (EFCreateError or
// EWriteError) leaves the previous file as it was. The saved file keeps the
// old one's permissions and owner (where allowed); a symbolic link is
// followed and its target replaced. A file with several hard links, or one
// in a folder that takes no new file, is rewritten in place instead (after
// its room on disk is claimed), as replacing it would cut its other names or
// is impossible. A save also removes its target's temporary files left by
// killed saves ("name.tmp-XXXXXX" that no running save holds locked).
std::vector<uint8_t> ReadFileBytes(const std::string& fileName);
void WriteFileAtomic(const std::string& fileName, const void* data, size_t size);
bool FileExists(const std::string& fileName);
