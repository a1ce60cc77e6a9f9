// Loading, releasing, calling and returning from overlay files. An overlay is
// read into a fresh record and replaces the current one only when every part
// of it has been read and checked, so a failed load leaves the caller intact.
#include <algorithm>
#include <cctype>

#include "base/coding.h"
#include "base/error_code.h"
#include "base/run_error.h"
#include "core/overlay_format.h"
#include "db/file_table.h"
#include "interp/machine.h"
#include "interp/statement_shapes.h"
#include "interp/table_fields.h"

namespace kr::interp {
namespace {

// Filters and relation keys name the symbols of the overlay now loaded, so
// no other overlay may replace it while an open area holds one (15).
void RefuseWithStoredCode(Machine& m) {
  if (m.tables != nullptr && m.tables->areas().AnyFilterOrRelation()) {
    Raise(err::kOverlayCallRefused);
  }
}

std::string_view LastComponent(std::string_view path) {
  std::size_t cut = path.find_last_of("\\/:");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

// Reads one overlay file; returns 0 or the file error to show.
class OverlayReader {
 public:
  OverlayReader(db::FileTable& files, LoadedOverlay& out) : files_(files), out_(out) {}
  ~OverlayReader() {
    if (slot_ >= 0) (void)files_.Close(slot_);
  }

  // 0 on success; otherwise the error number for the file error box, or -1
  // when the load fails without one (a short code area).
  int Read(const std::string& path) {
    slot_ = files_.Open(path, 0);
    if (slot_ < 0) return err::kCannotOpen;
    std::int32_t size = files_.Seek(slot_, 0, 2);
    if (size < 0) return err::kReadFailed;
    file_size_ = static_cast<std::uint32_t>(size);

    std::uint8_t head[kvo::kHeaderSize];
    if (!ReadAt(0, head, sizeof head)) return err::kReadFailed;
    h_ = kvo::DecodeHeader(head);
    if (h_.code_size > kvo::kMaxCodeSize || h_.code_size % 2 != 0) return err::kBadPcode;
    if (int e = ReadPool()) return e;
    if (int e = ReadSymbols()) return e;
    if (int e = ReadProcs()) return e;
    if (int e = ReadExterns()) return e;
    return ReadCode();
  }

 private:
  bool Within(std::uint32_t offset, std::uint32_t length) const {
    return offset <= file_size_ && length <= file_size_ - offset;
  }

  bool ReadAt(std::uint32_t offset, std::uint8_t* dest, std::uint32_t n) {
    if (!Within(offset, n)) return false;
    if (files_.Seek(slot_, static_cast<std::int32_t>(offset), 0) < 0) return false;
    while (n > 0) {
      std::uint16_t chunk = static_cast<std::uint16_t>(std::min<std::uint32_t>(n, 0x8000));
      int got = files_.Read(slot_, dest, chunk);
      if (got != chunk) return false;
      dest += chunk;
      n -= chunk;
    }
    return true;
  }

  bool PoolOffsetOk(std::uint16_t offset) const { return offset < out_.pool.size(); }

  int ReadPool() {
    std::uint32_t n = kvo::PoolReadSize(h_);
    if (h_.pool_offset > h_.pool_end || !Within(h_.pool_offset, h_.pool_end - h_.pool_offset))
      return err::kPoolReadFailed;
    // The pool read takes one byte past poolEnd; at the very end of the file
    // that byte is simply absent (the buffer is zero there anyway).
    std::uint32_t readable = std::min(n, file_size_ - h_.pool_offset);
    out_.pool.assign(n + 1, 0);
    if (!ReadAt(h_.pool_offset, out_.pool.data(), readable)) return err::kPoolReadFailed;
    return 0;
  }

  // Reads `count` records of `size` bytes at `offset` into *out. False on a
  // short read or when `valid` rejects a record.
  template <typename Record, typename Valid>
  bool ReadTable(std::uint32_t offset, std::uint32_t count, std::size_t size,
                 Record (*decode)(std::span<const std::uint8_t>), Valid valid,
                 std::vector<Record>* out) {
    std::uint32_t bytes = count * static_cast<std::uint32_t>(size);
    std::vector<std::uint8_t> raw(bytes);
    if (!ReadAt(offset, raw.data(), bytes)) return false;
    out->reserve(count + 1);
    for (std::uint32_t i = 0; i < count; ++i) {
      Record r = decode({raw.data() + i * size, size});
      if (!valid(r)) return false;
      out->push_back(r);
    }
    return true;
  }

  int ReadSymbols() {
    std::vector<kvo::SymbolRecord> records;
    auto valid = [this](const kvo::SymbolRecord& r) {
      return PoolOffsetOk(r.name) && (r.alias == kvo::kNoAlias || PoolOffsetOk(r.alias));
    };
    if (!ReadTable(h_.symbol_offset, h_.symbol_count, kvo::kSymbolRecordSize, kvo::DecodeSymbol,
                   valid, &records))
      return err::kSymbolReadFailed;
    out_.symbols.reserve(records.size() + 1);
    for (const kvo::SymbolRecord& r : records) {
      SymbolEntry e;
      e.name = r.name;
      e.flags =
          static_cast<std::uint8_t>(r.area == kvo::kNoArea ? (r.flags | 0x80) : (r.flags & 0x7F));
      e.area = r.area;
      e.word6 = r.word6;
      if (r.alias != kvo::kNoAlias) {
        e.alias = r.alias;
        e.area = kvo::kNoArea;  // looked up by alias on first use
      }
      out_.symbols.push_back(e);
    }
    return 0;
  }

  int ReadProcs() {
    std::uint32_t code_words = h_.code_size / 2;
    auto valid = [this, code_words](const kvo::ProcRecord& r) {
      return PoolOffsetOk(r.name) && (r.entry == 0 || r.entry < code_words);
    };
    if (h_.proc_count != 0 && !ReadTable(h_.proc_offset, h_.proc_count, kvo::kProcRecordSize,
                                         kvo::DecodeProc, valid, &out_.procs))
      return err::kWorkAreaTable;
    return 0;
  }

  int ReadExterns() {
    auto valid = [this](const kvo::ExternRecord& r) {
      return PoolOffsetOk(r.name) && PoolOffsetOk(r.library);
    };
    if (h_.extern_count != 0 && !ReadTable(h_.pool_end, h_.extern_count, kvo::kExternRecordSize,
                                           kvo::DecodeExtern, valid, &externs))
      return err::kWorkAreaTable;
    return 0;
  }

  int ReadCode() {
    std::vector<std::uint8_t> raw(h_.code_size);
    if (!ReadAt(h_.code_offset, raw.data(), h_.code_size)) return -1;
    out_.code_words = h_.code_size / 2;
    out_.code.assign(out_.code_words + kCodePadding, 0);
    out_.shapes.assign(out_.code_words, 0);
    out_.shapes.push_back(kShapeNone);  // the end: no statement starts there
    for (std::size_t i = 0; i < out_.code_words; ++i) out_.code[i] = DecodeLE16(&raw[2 * i]);
    out_.code_size_long = h_.code_size;
    return 0;
  }

  db::FileTable& files_;
  LoadedOverlay& out_;
  kvo::Header h_;
  int slot_ = -1;
  std::uint32_t file_size_ = 0;

 public:
  std::vector<kvo::ExternRecord> externs;
};

}  // namespace

Machine::Machine(db::FileTable& file_table, Frontend& fe, const CommandTable& table,
                 memvars::StoreConfig store)
    : files(file_table),
      frontend(fe),
      commands(table),
      last_error(file_table.last_error()),
      vars(store) {
  stack.date_style = &settings.value[kDateStyle];
  ConnectVariableStore();
}

Machine::~Machine() = default;

int Machine::LoadOverlay(std::string path) {
  if (LastComponent(path).find('.') == std::string_view::npos) path += ".kvo";
  for (char& c : path) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  last_load_missing_ = !files.Exists(path);
  if (last_load_missing_) return err::kFileNotFound;

  auto fresh = std::make_unique<LoadedOverlay>();
  fresh->path = path;
  OverlayReader reader(files, *fresh);
  int e = reader.Read(path);
  if (e != 0) {
    if (e > 0) FileErrorBox(e, path);
    frontend.WriteConsole("\nThe overlay file " + path + " does not exist.");
    return err::kFileNotFound;
  }
  ReleaseOverlay();
  call_depth_ = 0;
  call_level = 0;
  regs.line_number = 0;
  externs_ = std::move(reader.externs);
  overlay_ = std::move(fresh);
  overlay_->memvar_count_at_load = vars.count();
  vars.ForgetOwners();  // the new symbol table caches nothing yet
  code_base_ = overlay_->code.data();
  code_end_ = code_base_ + overlay_->code_words;
  shape_base_ = shape_statements ? code_base_ : nullptr;
  shapes_ = overlay_->shapes.data();
  leaf_cache_.fill(LeafFunction{});
  symbols_ = overlay_->symbols.data();
  symbol_count_ = overlay_->symbols.size();
  name_slots_.assign(symbol_count_, memvars::NameSlot{});
  ip = code_base_;
  running = true;
  return 0;
}

void Machine::ReleaseOverlay() {
  overlay_.reset();
  externs_.clear();
  code_base_ = code_end_ = shape_base_ = nullptr;
  shapes_ = nullptr;
  leaf_cache_.fill(LeafFunction{});
  symbols_ = nullptr;
  symbol_count_ = 0;
  name_slots_.clear();
  ip = stmt_start = nullptr;
}

void Machine::CallOverlay(const std::string& path) {
  if (overlay_stack_.size() >= kMaxOverlayFrames) Raise(err::kTooManyOverlayCalls);
  // Code of a nested run or block still points into the current overlay.
  if (call_depth_ > 0 || nested_runs_ > 0) Raise(err::kOverlayCallRefused);
  RefuseWithStoredCode(*this);
  OverlayFrame frame;
  frame.return_position = static_cast<std::uint16_t>(ip - code_base_);
  frame.call_position = static_cast<std::uint16_t>(stmt_start - code_base_);
  frame.caller_path = overlay_->path;
  frame.caller_memvar_count_at_load = overlay_->memvar_count_at_load;
  frame.memvar_count = vars.count();
  if (LoadOverlay(path) != 0) Raise(err::kFileNotFound);
  overlay_stack_.push_back(std::move(frame));
}

void Machine::ReturnFromOverlay() {
  if (nested_runs_ > 0) Raise(err::kOverlayCallRefused);
  OverlayFrame frame = std::move(overlay_stack_.back());
  overlay_stack_.pop_back();
  running = true;
  // Work areas are closed here once they exist.
  if (frame.release_all != 0) {
    vars.ReleaseAll();
  } else {
    vars.ReleaseFrom(frame.memvar_count, memvars::ReleaseMode::kAll, {}, false);
  }
  std::string_view base = LastComponent(frame.caller_path);
  std::size_t head = frame.caller_path.size() - base.size();
  regs.program_name = frame.caller_path.substr(0, head + std::min(base.find('.'), base.size()));
  RefuseWithStoredCode(*this);
  if (LoadOverlay(frame.caller_path) != 0) Raise(err::kCallerReloadFailed);
  overlay_->memvar_count_at_load = frame.caller_memvar_count_at_load;
  if (frame.return_position >= overlay_->code_words ||
      frame.call_position >= overlay_->code_words)
    Raise(err::kCallerReloadFailed);
  ip = code_base_ + frame.return_position;
  stmt_start = code_base_ + frame.call_position;
}

[[noreturn]] void Machine::RunProgram(const std::string& path) {
  overlay_stack_.clear();
  if (LoadOverlay(path) != 0) {
    // Not silent at start-up: the user must see why nothing ran.
    std::string shown = path;
    if (LastComponent(shown).find('.') == std::string_view::npos) shown += ".KVO";
    std::string message = "The overlay file " + shown + " does not exist.";
    if (last_load_missing_) frontend.WriteConsole("\n" + message);
    throw ProgramEnd{ProgramEnd::kLoadFailed, message};
  }
  regs.cur_area = regs.selected_area = 0;
  regs.var_area = kMemvarArea;
  run_state = 1;
  RunLoop();
  throw ProgramEnd{ProgramEnd::kNormal, ""};
}

}  // namespace kr::interp
