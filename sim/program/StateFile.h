// CStateFile: the instrument program's flash, kept in files so that the instrument can be killed
// at any moment and started again on them. FILE holds the record, a short text replaced whole by
// renaming a flushed new copy over it, so that it is never half-written; FILE.area holds the
// update area's bytes, each write flushed before the record that counts it. The folder is flushed
// after each name put there, so that neither file comes back without its name.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "sim/FlashStore.h"
#include "sim/bus/Fd.h"
#include "sim/program/FileCalls.h"

namespace Sim {

class CStateFile : public IFlashStore {
public:
    // Keeps flash at path through calls (the system's, but in tests).
    explicit CStateFile(std::string path, IFileCalls& calls = SystemFileCalls());

    // What the files keep: nothing when there is no record yet (a first start); why, when the
    // record cannot be read, so that a damaged file is told and never taken for a new instrument.
    std::variant<std::monostate, CFlashState, std::string> Load() const;

    void WriteArea(uint64_t offset, const uint8_t* data, size_t length) override;
    void Keep(const CFlashState& state) override;

    // The record as text, and back; nothing from text that is not a whole record.
    static std::string Format(const CFlashState& state);
    static std::optional<CFlashState> Parse(const std::string& text);

private:
    std::string path_;
    IFileCalls& calls_;
    CFd area_;
};

} // namespace Sim
