/*
 * Refreshes what each spectacle job copies from its patient, lens codes, frame and bill, and
 * separately moves frame photos from the table into files. For the jobs, the lookup tables are
 * prepared first, then one pass over the jobs gathers the values that differ and writes them with
 * a single replace at the end of each row. Until that replace the job's readers still give the old
 * values, so no step of a row sees what an earlier step offered. The photo pass shares nothing
 * with the job pass but the session.
 */
#include "updater/spectacle_jobs.h"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "platform/files.h"
#include "platform/text.h"
#include "practice/finding.h"
#include "practice/job_prices.h"
#include "practice/patients.h"
#include "practice/records.h"
#include "runtime/context_core.h"
#include "runtime/records.h"
#include "runtime/tables.h"
#include "runtime/text.h"
#include "updater/field_reader.h"
#include "updater/repair_tools.h"

namespace updater {

using runtime::Context;

namespace {

std::string trimmed(std::string_view text) { return std::string(platform::trim(text)); }

// What the seek of a key in one tag of a table finds, for every key, from one read of the table: the values of the
// fields asked for. Without a tag that orders by the key's bytes, a seek it stays.
class KeyedRows {
 public:
  // The fields of one row, in the order asked for; valid until the next find.
  class Found {
   public:
    // Holds a pointer to its KeyedRows and an index, no text of its own, so the KeyedRows must
    // stay in place while a Found is in use.
    Found(const KeyedRows& rows, size_t first) : rows_(&rows), first_(first) {}
    std::string_view operator[](size_t field) const { return rows_->field(first_ + field); }
    // The last field asked for; upsp relies on framegroup standing last in kFrameFields.
    std::string_view back() const { return (*this)[rows_->fields_.size() - 1]; }

   private:
    const KeyedRows* rows_;
    size_t first_;
  };

  KeyedRows(xb::WorkArea& area, std::string_view tag, std::string_view key, bool upper,
            std::vector<const char*> fields)
      : area_(area), fields_(std::move(fields)), upper_(upper), keyField_(std::string(key)) {
    length_ = area.column(keyField_).length;
    area.setOrder(tag);
    // Leaving here keeps read_ false and the tag in force, which is what the seek in find needs.
    if (!orderedByBytes(area, tag, upper ? "UPPER(" + keyField_ + ")" : keyField_)) return;
    read_ = true;
    // Record order makes the first row met for a key the one with the lowest record number, the
    // row that stands first among equal keys in the tag.
    area.setOrder("");
    FieldReader keyReader(area, keyField_);
    std::vector<FieldReader> readers;
    for (const char* field : fields_) readers.emplace_back(area, field);
    std::string heldKey;
    rows_.reserve(area.reccount());
    for (area.goTop(); !area.eof(); area.skip()) {
      heldKey.assign(keyReader.text());
      if (upper_) heldKey = xb::upper(heldKey);
      // The number stored is the count of fields held so far, before this row adds its own. With
      // nine fields to a row, the first key gets 0, the second 9 and the third 18.
      const auto [place, added] = rows_.try_emplace(heldKey, ends_.size());
      // A later row with the same key adds no fields, so the first one stays the answer.
      if (!added) continue;
      for (FieldReader& reader : readers) {
        held_ += reader.text();
        ends_.push_back(held_.size());
      }
    }
    area.setOrder(tag);
  }

  // The fields of the row that the seek of the text finds (padded to the key field, in capitals for an upper key).
  std::optional<Found> find(std::string_view text) {
    wanted_.assign(text);
    if (upper_) wanted_ = xb::upper(wanted_);
    // Cuts as well as pads: for a key field of six, "AB" gains four blanks and a text of eight
    // loses its last two characters. The keys in rows_ have the full field width, so an unpadded
    // text would miss them.
    wanted_.resize(length_, ' ');
    if (read_) {
      const auto found = rows_.find(wanted_);
      if (found == rows_.end()) return std::nullopt;
      return Found(*this, found->second);
    }
    if (!area_.seek(wanted_)) return std::nullopt;
    // On this path the buffers hold just one row and are overwritten by the next seek, which is
    // why an earlier Found must not be used after it.
    held_.clear();
    ends_.clear();
    for (const char* field : fields_) {
      held_ += area_.text(field);
      ends_.push_back(held_.size());
    }
    return Found(*this, 0);
  }

 private:
  std::string_view field(size_t at) const {
    // A field begins where the one before it ends. "AB" and "CDE" are held as "ABCDE" with ends 2
    // and 5, so field 1 begins at 2 and is 3 long.
    const size_t begin = at == 0 ? 0 : ends_[at - 1];
    return std::string_view(held_).substr(begin, ends_[at] - begin);
  }

  xb::WorkArea& area_;
  std::vector<const char*> fields_;
  bool upper_;
  std::string keyField_;
  size_t length_ = 0;
  bool read_ = false;
  // Each key's first field among `ends_`; the fields' texts lie one after another in `held_`.
  std::unordered_map<std::string, size_t> rows_;
  std::string held_;
  std::vector<size_t> ends_;
  std::string wanted_;
};

// The lens description of a lens type, from the lens codes; empty when there is none.
std::string lensDescription(KeyedRows& lenses, std::string_view type) {
  // A blank type is not looked up, since it could match a lens code row whose own code is blank.
  if (xb::isBlank(type)) return {};
  const std::optional<KeyedRows::Found> found = lenses.find(type);
  // Returned as a copy, so that the text outlives the next find on the same lenses.
  return found ? std::string((*found)[0]) : std::string();
}

// The fields of the frame that a job takes, in this order.
const std::vector<const char*> kFrameFields = {"supplier", "manufact", "model", "fcolour", "size",
                                               "temple",   "location", "frstatus", "framegroup"};

// The values that a job is to hold, each kept only when the job holds another: what replaceChanged writes.
class JobValues {
 public:
  explicit JobValues(const xb::WorkArea& dp) : dp_(dp) {}

  void offer(const FieldReader& field, xb::Value value) {
    // The comparison is with the row on which dp stands now, so a JobValues serves one job only
    // and must be made anew after each skip.
    if (!holdsValue(dp_.row(), field.column(), value)) values_.push_back({field.column().name, std::move(value)});
  }
  xb::FieldValues& values() { return values_; }

 private:
  const xb::WorkArea& dp_;
  xb::FieldValues values_;
};

// The job's fields that the migration reads or writes, each column found once.
struct JobFields {
  // Made once before the walk; the readers follow dp from row to row.
  explicit JobFields(const xb::WorkArea& dp)
      : refnum(dp, "refnum"), patname(dp, "patname"), rlensdesc(dp, "rlensdesc"), rlentype(dp, "rlentype"),
        llensdesc(dp, "llensdesc"), llentype(dp, "llentype"), framenum(dp, "framenum"), framegroup(dp, "framegroup"),
        framesup(dp, "framesup"), framebrand(dp, "framebrand"), framemodel(dp, "framemodel"), frcolour(dp, "frcolour"),
        framesize(dp, "framesize"), frsize(dp, "frsize"), frtemple(dp, "frtemple"), frlocation(dp, "frlocation"),
        frstatus(dp, "frstatus"), costprice(dp, "costprice"), extotprice(dp, "extotprice"), totprice(dp, "totprice"),
        billdate(dp, "billdate"), billno(dp, "billno"), location(dp, "location") {
    for (const char* field :
         {"framecost", "cost", "llenscost", "rlenscost", "coatcost", "hardcost", "tintcost", "othercost"}) {
      costs.emplace_back(dp, field);
    }
  }
  FieldReader refnum, patname, rlensdesc, rlentype, llensdesc, llentype, framenum, framegroup, framesup, framebrand,
      framemodel, frcolour, framesize, frsize, frtemple, frlocation, frstatus, costprice, extotprice, totprice,
      billdate, billno, location;
  std::vector<FieldReader> costs;
};

// Fills the job's blank frame fields from the frame and leaves filled ones alone, even where the
// frame now says something else. The brand is the exception, and framegroup is left to the caller.
void refreshFrame(JobFields& job, const KeyedRows::Found& frame, JobValues& values) {
  auto from = [&](const char* field) {
    for (size_t at = 0; at < kFrameFields.size(); ++at) {
      if (std::string_view(kFrameFields[at]) == field) return frame[at];
    }
    // Reached only if a name asked for below is missing from kFrameFields; the two must be changed
    // together.
    throw std::logic_error("a frame field that is not read");
  };
  auto fillEmpty = [&](FieldReader& field, const char* source) {
    if (xb::isBlank(field.text())) values.offer(field, from(source));
  };
  fillEmpty(job.framesup, "supplier");
  const std::string brand(job.framebrand.text());
  const std::string_view maker = from("manufact");
  const std::string ownBrand = xb::upper(trimmed(brand));
  const std::string ownMaker = xb::upper(trimmed(maker));
  // A brand that agrees with the maker in its first 15 characters but not as a whole is replaced
  // by the maker. "SILVER MOUNTAIN" gives way to "Silver Mountain Frames"; "Silver Mount" stays,
  // as its 12 characters do not equal the maker's first 15. A difference in capitals alone changes
  // nothing.
  if (xb::isBlank(brand) || (ownBrand != ownMaker && ownBrand.substr(0, 15) == ownMaker.substr(0, 15))) {
    values.offer(job.framebrand, maker);
  }
  fillEmpty(job.framemodel, "model");
  fillEmpty(job.frcolour, "fcolour");
  fillEmpty(job.framesize, "size");
  fillEmpty(job.frsize, "size");
  fillEmpty(job.frtemple, "temple");
  fillEmpty(job.frlocation, "location");
  fillEmpty(job.frstatus, "frstatus");
}

}  // namespace

// Patient name, frame group and cost price are worked out again on every run, so a value typed
// into the job gives way to them. Lens descriptions, price without GST and bill date are only
// filled in where the job has none.
void upsp(Context& ctx, RunState& run) {
  ctx.session.closeAll();
  run.show("Updating Spectacle database " + timeOfDay(ctx));
  runtime::vopendb(ctx, "LC");
  KeyedRows lenses(ctx.session.area("lc"), "lencode", "lencode", true, {"supdesc"});
  runtime::vopendb(ctx, "FR");
  KeyedRows frames(ctx.session.area("fr"), "frrefnum", "framenum", false, kFrameFields);
  // The patients' names as vpatset finds them.
  std::optional<KeyedRows> patients;
  // Set before the patients are read, so that a deleted patient row does not supply a name.
  ctx.session.settings().hideDeleted = true;
  if (xb::WorkArea* vp = practice::finding::opened(ctx, "VPatient", "vp")) {
    patients.emplace(*vp, "vprefnum", "refnum", false, std::vector<const char*>{"surname", "given_name"});
  } else {
    // The error is flagged but the jobs are still walked; without patients they keep the names
    // they have.
    ctx.ferror_ = true;
  }
  runtime::vopendb(ctx, "DP");
  xb::WorkArea& dp = ctx.session.area("dp");
  // In record order, writing a field cannot move the row within the walk, as it could under a tag
  // whose key holds that field.
  dp.setOrder("");
  JobFields job(dp);
  std::string name;
  for (dp.goTop(); !dp.eof(); dp.skip()) {
    JobValues values(dp);
    if (const std::optional<KeyedRows::Found> patient =
            patients ? patients->find(job.refnum.text()) : std::nullopt) {
      name.assign(platform::trim((*patient)[0])).append(", ").append(platform::trim((*patient)[1]));
      values.offer(job.patname, name);
    }
    for (const auto& [description, type] : {std::pair{&job.rlensdesc, &job.rlentype},
                                            std::pair{&job.llensdesc, &job.llentype}}) {
      if (!xb::isBlank(description->text())) continue;
      std::string found = lensDescription(lenses, type->text());
      if (!found.empty()) values.offer(*description, std::move(found));
    }
    const std::string frame(job.framenum.text());
    std::string group(job.framegroup.text());
    const std::optional<KeyedRows::Found> held = xb::isBlank(frame) ? std::nullopt : frames.find(frame);
    if (held) {
      // Must come before the next find on frames, because held may point into a buffer which that
      // find refills.
      refreshFrame(job, *held, values);
      // A frame that is found overrides the job's group, even with a blank one. If the job holds
      // "B" and its frame's group is blank, the next step makes it "F". A job without a frame
      // number keeps its group.
      group = held->back();
    }
    if (!xb::isBlank(frame) && xb::isBlank(group)) group = "F";
    values.offer(job.framegroup, std::move(group));
    double cost = 0;
    for (const FieldReader& field : job.costs) cost += field.number();
    values.offer(job.costprice, cost);
    // vdpexprice is given only the context, so dp is made the current area, still standing on this
    // job.
    ctx.session.select("dp");
    if (job.extotprice.number() == 0 && job.totprice.number() != 0) {
      values.offer(job.extotprice, practice::vdpexprice(ctx));
    }
    // The cheap tests come first, so that a bill is looked up only for a job with a bill number
    // and no date. The date is read from va only after vvalocate has reported success.
    if (job.billdate.date().empty() && !xb::isBlank(job.billno.text()) &&
        practice::vvalocate(ctx, std::string(job.location.text()), std::string(job.billno.text()))) {
      values.offer(job.billdate, ctx.session.area("va").date("accdate"));
    }
    // Only what differs is written, so a second run leaves the jobs as they are.
    if (!values.values().empty()) dp.replace(values.values());
    ctx.session.select("dp");
  }
  ctx.session.closeAll();
  run.show("Finish updating Spectacle database " + timeOfDay(ctx));
}

// Location "A/1", frame number "12.5" and record 7 give "A_1-12_5_7.jpg". The record number keeps
// names apart when two frames share location and number, or differ only in characters that become
// "_".
std::string framePhotoName(std::string_view location, std::string_view frameNumber, uint32_t recno) {
  auto safe = [](std::string_view text) {
    std::string name(platform::trim(text));
    for (char& c : name) {
      const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' ||
                         c == '-' || c == '_';
      if (!plain) c = '_';
    }
    return name;
  };
  const std::string place = safe(location);
  return (place.empty() ? "" : place + "-") + safe(frameNumber) + "_" + std::to_string(recno) + ".jpg";
}

void vfrphotoextract(Context& ctx, RunState&) {
  const std::filesystem::path folder = platform::makeFolders(ctx.folder(), "FramePhoto");
  // vFramePhotoCheck arrives with fr already open and standing on the first photo; the walk below
  // starts again from the top either way.
  if (!ctx.session.used("fr")) openForStep(ctx, "vFrame", "fr", false);
  xb::WorkArea& fr = ctx.session.area("fr");
  fr.setOrder("");
  for (fr.goTop(); !fr.eof(); fr.skip()) {
    const xb::Value photo = fr.get("photo");
    if (photo.empty()) continue;
    const std::string name = framePhotoName(fr.text("location"), fr.text("framenum"), fr.recno());
    std::error_code failed;
    // A name that does not exist yet is no link and passes. With the error code given, a failed
    // check does not throw but counts as no link.
    if (std::filesystem::is_symlink(folder, failed) || std::filesystem::is_symlink(folder / name, failed)) {
      logStep(ctx, "vfrphotoextract() : " + name + " is a link; the photo stays in the frame table");
      continue;
    }
    try {
      platform::replaceFile(folder / name, photo.text());
    } catch (const std::exception& error) {
      logStep(ctx, "vfrphotoextract() : " + name + " could not be written (" + error.what() +
                       "); the photo stays in the frame table");
      // One failed file does not stop the walk, and since its photo field stays filled, a later
      // run tries it again.
      continue;
    }
    // Emptied only after the file is written. If the run ends between the two, the photo is still
    // in the table, and the next run writes it under the same name while location and frame number
    // are unchanged.
    fr.replace({{"photoname", name}, {"photo", ""}});
  }
  ctx.session.close("fr");
}

}  // namespace updater
