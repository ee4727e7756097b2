/*
 * Keeps an instrument's flash in two files: a short text record and, under the same path with
 * .area added, the raw bytes of the area. Load reads both. WriteArea writes and flushes bytes in
 * place, while Keep replaces the whole record through a new file and a rename, so that a power cut
 * leaves either the old record or the new one. Format and Parse are a pair and have to change
 * together.
 */
#include "sim/program/StateFile.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

namespace Sim {

namespace {

// Parse compares this line whole and refuses a record that starts otherwise before looking at its
// fields.
constexpr char kFirstLine[] = "arc4-instrument flash 1";
// The record's fields, each on a line of its own after the first.
constexpr size_t kFieldCount = 12;

// Succeeds only if the field is there, its whole value was read and the number fits T. Base 16
// takes bare digits, as Hex writes them, without 0x.
template <class T>
bool Read(const std::map<std::string, std::string>& fields, const char* name, T& value, int base = 10)
{
    const auto found = fields.find(name);
    if (found == fields.end()) {
        return false;
    }
    const std::string& text = found->second;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return error == std::errc{} && end == text.data() + text.size();
}

// Pads to 16 digits, so 255 becomes 00000000000000ff; the 17th byte holds the closing null.
std::string Hex(uint64_t value)
{
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// Goes through an unsigned because from_chars has no form for bool; a number above 1 is refused.
bool ReadFlag(const std::map<std::string, std::string>& fields, const char* name, bool& value)
{
    unsigned number = 0;
    if (!Read(fields, name, number) || number > 1) {
        return false;
    }
    value = number == 1;
    return true;
}

// What this program can do on failure is stop: flash that cannot be kept is no flash.
[[noreturn]] void Fail(const std::string& what)
{
    // errno is read here, so Fail has to come straight after the call that failed.
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

// Goes on where a short write ended: if 60 of 100 bytes at offset 4096 are taken, the next call
// writes 40 at 4156. An interrupted call is repeated. A count of 0 is a failure, as the loop would
// make no progress.
void WriteAll(IFileCalls& calls, int fd, const char* data, size_t length, uint64_t offset, const std::string& what)
{
    while (length > 0) {
        const ssize_t written = calls.WriteAt(fd, data, length, static_cast<off_t>(offset));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            Fail(what);
        }
        data += written;
        length -= static_cast<size_t>(written);
        offset += static_cast<uint64_t>(written);
    }
}

} // namespace

CStateFile::CStateFile(std::string path, IFileCalls& calls) : path_(std::move(path)), calls_(calls) {}

// Writes the erased blocks as a row of digits: erased, not erased, erased gives 101. No blocks
// give "-", which Parse turns back into an empty list. areaBytes is left out, as it lives in the
// area file.
std::string CStateFile::Format(const CFlashState& state)
{
    std::string erased;
    for (const bool block : state.area.erased) {
        erased += block ? '1' : '0';
    }
    std::ostringstream text;
    text << kFirstLine << "\n"
         << "os-version " << state.osVersion << "\n"
         << "os-build " << state.osBuild << "\n"
         << "os-complete " << (state.osComplete ? 1 : 0) << "\n"
         << "os-length " << state.osLength << "\n"
         << "os-digest " << Hex(state.osDigest) << "\n"
         << "boot-version " << state.bootVersion << "\n"
         << "boot-build " << state.bootBuild << "\n"
         << "area-erased " << (erased.empty() ? "-" : erased) << "\n"
         << "area-written " << state.area.written << "\n"
         << "area-digest " << Hex(state.area.digest) << "\n"
         << "area-complete " << (state.area.complete ? 1 : 0) << "\n"
         << "area-length " << state.area.length << "\n";
    return text.str();
}

std::optional<CFlashState> CStateFile::Parse(const std::string& text)
{
    std::istringstream lines(text);
    std::string line;
    if (!std::getline(lines, line) || line != kFirstLine) {
        return std::nullopt;
    }
    std::map<std::string, std::string> fields;
    while (std::getline(lines, line)) {
        const size_t space = line.find(' ');
        // Splits at the first space. emplace reports a name seen before, so a doubled field spoils
        // the record, as does a line without a space.
        if (space == std::string::npos || !fields.emplace(line.substr(0, space), line.substr(space + 1)).second) {
            return std::nullopt;
        }
    }
    CFlashState state;
    // With every name found and the size equal to kFieldCount, there can be no unknown field. A
    // new field needs a change in Format, in this list and in the count.
    const bool whole = Read(fields, "os-version", state.osVersion) && Read(fields, "os-build", state.osBuild) &&
                       ReadFlag(fields, "os-complete", state.osComplete) && Read(fields, "os-length", state.osLength) &&
                       Read(fields, "os-digest", state.osDigest, 16) &&
                       Read(fields, "boot-version", state.bootVersion) && Read(fields, "boot-build", state.bootBuild) &&
                       Read(fields, "area-written", state.area.written) &&
                       Read(fields, "area-digest", state.area.digest, 16) &&
                       ReadFlag(fields, "area-complete", state.area.complete) &&
                       Read(fields, "area-length", state.area.length) && fields.count("area-erased") == 1 &&
                       fields.size() == kFieldCount;
    if (!whole) {
        return std::nullopt;
    }
    const std::string& erased = fields["area-erased"];
    if (erased != "-") {
        for (const char block : erased) {
            if (block != '0' && block != '1') {
                return std::nullopt;
            }
            state.area.erased.push_back(block == '1');
        }
    }
    return state;
}

std::variant<std::monostate, CFlashState, std::string> CStateFile::Load() const
{
    std::ifstream record(path_, std::ios::binary);
    if (!record) {
        // Only a missing file counts as a first start. Other errors are returned as text: starting
        // afresh would let Keep replace a record that exists but could not be opened.
        if (errno == ENOENT) {
            return std::monostate{};
        }
        return path_ + ": " + std::strerror(errno);
    }
    std::ostringstream text;
    text << record.rdbuf();
    std::optional<CFlashState> state = Parse(text.str());
    if (!state) {
        return path_ + ": not a flash record of this program";
    }
    // A missing area file gives no bytes, as when a record was kept before anything was written to
    // the area.
    std::ifstream area(path_ + ".area", std::ios::binary);
    state->areaBytes.assign(std::istreambuf_iterator<char>(area), std::istreambuf_iterator<char>());
    return *state;
}

// The file is opened on the first write and stays open; without O_TRUNC, bytes from an earlier run
// remain. On return the new bytes are flushed, so a record kept afterwards can rely on them.
void CStateFile::WriteArea(uint64_t offset, const uint8_t* data, size_t length)
{
    const std::string path = path_ + ".area";
    if (!area_) {
        area_ = CFd(calls_.Open(path, O_WRONLY | O_CREAT, 0600));
        if (!area_) {
            Fail(path);
        }
        // Made now, or by a run before this one that may have been cut off before the flush.
        SyncFolderOf(calls_, path);
    }
    WriteAll(calls_, area_.Get(), reinterpret_cast<const char*>(data), length, offset, path);
    if (calls_.SyncData(area_.Get()) != 0) {
        Fail(path);
    }
}

void CStateFile::Keep(const CFlashState& state)
{
    const std::string text = Format(state);
    const std::string fresh = path_ + ".new";
    // O_TRUNC clears what a run cut off inside Keep may have left under this name.
    CFd file(calls_.Open(fresh, O_WRONLY | O_CREAT | O_TRUNC, 0600));
    if (!file) {
        Fail(fresh);
    }
    WriteAll(calls_, file.Get(), text.data(), text.size(), 0, fresh);
    // Without this flush the rename could outlast a power cut while the contents did not, leaving
    // a broken record in place of a good one.
    if (calls_.Sync(file.Get()) != 0) {
        Fail(fresh);
    }
    // Closed before it is renamed: Windows renames no file that is open without sharing its
    // deletion.
    file.Reset();
    if (calls_.Rename(fresh, path_) != 0) {
        Fail(path_);
    }
    // Until the folder is flushed, a power cut may still bring the old record back.
    SyncFolderOf(calls_, path_);
}

} // namespace Sim
