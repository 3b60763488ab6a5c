// The configuration object of the updater and the reindex program, and its text log. The connector runs without one,
// so shared code tests Context::oquorlex_ before it touches it.
//
//   quorlexconfig(ctx);                        // every default
//   vConfigInit(ctx);                          // vDefault, Quorlex.ini, marker files, environment, vConfig, vSetup
//   clsQuorlex& config = *ctx.oquorlex_;
//   config.LogCreate("schemup.txt");           // the updater's log, in the program folder
//   config.LogMsg("Structures checked");       // level 1; nothing above DEBUG_LEVEL
//   config.LogClose();                         // before the reindex program runs
//
// The reindex program makes a fresh object (quorlexconfig) and writes no object log. To continue its log afterwards,
// the updater names the file again on the fresh object and opens it at its end:
//
//   ctx.oquorlex_->logfilename = ctx.oquorlex_->logfilename0 = "schemup.txt";
//   ctx.oquorlex_->LogOpen();
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "platform/descriptor.h"
#include "xbase/value.h"

namespace platform {
class Json;
}

namespace runtime {

class Context;

// Switches that Quorlex.ini sets outside the object. The main program gives the first four their defaults; here
// they stay unset until a key sets them.
struct ProgramSwitches {
  std::optional<bool> fdblclick_;
  std::optional<bool> fformscale_;
  std::optional<bool> fhicaps_;
  std::optional<bool> fhicapdial_;
  bool f1DoesNothing = false;  // the F1 key runs xdonothing
  bool confirmMode = false;    // a filled field is left only with Enter
};

// A value for LogDebug: a table value, or an object (which is only named).
class DebugParam {
 public:
  template <class T>
    requires std::is_convertible_v<T, xb::Value>
  DebugParam(T&& value) : value_(xb::Value(std::forward<T>(value))) {}
  DebugParam(const platform::Json&) : object_(true) {}

  const xb::Value& value() const { return value_; }
  bool isObject() const { return object_; }

 private:
  xb::Value value_;
  bool object_ = false;
};

class clsQuorlex {
 public:
  // Every property at its default, bound to the program whose log it writes.
  explicit clsQuorlex(Context& ctx);

  // --- The log ---

  // With a name, that is the working and the final name; without one, a file under User\ named after the location,
  // the user and (the working name) the time. The working file is created empty.
  void LogCreate(const std::string& fileName = {});
  // Opens the working file again, at its end.
  void LogOpen();
  // False when no log is open. A working file under another name than the final one is copied over the final file.
  bool LogClose();
  // Writes the values when the level is within DEBUG_LEVEL and the procedure is named in DEBUG_PROC.
  bool LogDebug(int level, std::string_view procedure, std::string_view label, int count,
                std::span<const DebugParam> values = {});
  // Nothing above DEBUG_LEVEL or while no log is open. Each line is stamped and committed to disk at once.
  void LogMsg(const std::string& text, int level = 1);
  // The text in the status bar, within DEBUG_LEVEL.
  void LogScreenMsg(const std::string& text, int level = 0);
  bool isHCPConnect() const { return hicapsversion == "HICAPS-CONNECT"; }

  // --- Keys of Quorlex.ini (the key table in configuration.cpp holds their defaults) ---

  std::string adminlocation, appslotline, collate, company, computertype, country, debugproc, exportfolder,
      framegallery, framexferbilling, zrpbranch, zrpemailaddr, dblclick, healthcardformat, hicapsversion,
      melvoraprefix, practicesum, prescriber, supinvpay, gststring, braxlo, emailaddr, companycode, subsidiary, storeid,
      xferemailaddr;
  double apptimerfore = 0, apptimerback = 0, debuglevel = 0, graphpoint = 0, filenameerrmax = 0, quorlexheight = 0,
         quorlexwidth = 0;
  bool fappdebug = false, fappointlog = false, fappointlog2 = false, fappointtemplatena = false,
       fappointstayopen = false, fappointrefresh = false, fcashdrawopencashonly = false, billmerge = false,
       fcrm = false, fdebug = false, debugshow = false, fdevelopment = false, enterconfirm = false, feorder = false,
       emaildebug = false, emailpreview = false, emailreceipt = false, emailtext = false, smsdebug = false,
       f1help = false, fframelocal = false, ffreight = false, fechoerror = false, fzrptest = false, fvardell = false,
       excelexport = false, foclumen = false, fframe_location_edit = false, ffralllocation = false,
       framemerge = false, fframemulti = false, fflushforce = false, fftp = false, fhicaps = false,
       fhicapslocal = false, fhicapsrcpt = false, fhcpmedicare = false, finst_debug = false, fimagerename = false,
       fitemsplit = false, flensinvoicedesc = false, fframeinvoicedesc = false, fbilldiscmerge = false,
       flenssize = false, flvdownload = false, flocalbrlog = false, fmultibrlog = false, maxbutton = false,
       fosremovezero = false, fpagesetup = false, fpatientadminfilter = false, fpatientnumberrevert = false,
       fpicklisttop = false, print2email = false, fdravek = false, frecallalllocation = false, freportloc = false,
       frrpnoedit = false, frxc_debug = false, fsendemail = false, frecalllabelupstat = false, fbillsaved = false,
       freportnew = false, freportprov = false, freportlocal = false, fsmstest = false, fspecquoteletter = false,
       ftessor = false, ftessorcomm = false, ftestonly = false, ftopcontrk_pd = false, ftopcontrk_vd = false,
       ftranslog = false, flogdisplay = false, fglazenet = false, fkestrin = false, worddbfopen = false,
       fxero = false, fhosundryadd = false, fprint_dvaclaim = false;

  // --- Other sources ---

  std::string setup1;
  std::string consultscreen = "consult2";
  std::string clensscreen = "clens1";
  int filenametime = 0;  // seconds since midnight when the loader ran
  int filecorrupttime = 0;
  bool fmultidoctor = false;
  std::string locationmain = "   ";
  std::string gstdesc1, gstdesc2, labelfont, fieldfont;
  bool fpatformoffset = true;
  int labelfontsize = 11, fieldfontsize = 11;
  int screenheight = 0;  // there is no main window
  int logfile = -1;      // the open log's handle
  std::string logfilename = "Quorlex_log_";   // the working name
  std::string logfilename0 = "Quorlex_log_";  // the final name

  // --- State of the main program's screens; the three programs leave it as it is ---

  int flickup = 123, flickdn = 125, flickprev = 60, flicknext = 62;
  std::string loclogin = "   ";
  std::string functionname, sappointlog, smsg, frnumlastsale, frloclastsale, supplierlast, pdfname;
  std::string patref = std::string(10, ' '), contype = std::string(10, ' '), conref = std::string(10, ' '),
              clorder = std::string(10, ' '), specjob = std::string(10, ' '), billno = std::string(10, ' '),
              payno = std::string(10, ' ');
  int userlogpkey = 0;
  std::string reportfile = std::string(50, ' '), reportfileloc = "   ", reportfolder = " ";
  bool fpicklistedit = true, flccledit = true, fvsetupedit = true, fbarcodeedit = true, femailedit = true,
       fnorvaleedit = true, fhicedit = true, fitemnoedit = true, flextraedit = true, fletteredit = true,
       fhistcodeedit = true, freportedit = true, fsuburbedit = true, fsupplieredit = true, ffinallloc = true;
  bool flockcl = false, flockspec = false, flockbill = false, flockconsult = false;
  int lockcld = 0, lockspecd = 0, lockbilld = 0, lockconsultd = 0;
  int filecorrupt = 0, filenameerr = 0;  // error counters of the handlers
  bool fenvcompression = false, fbarcode = false, fzrp = false, fzrptestonly = false, flocinvalid = false,
       fnetbook = false, fppp = false, fmodal = false, fskiprepeatcl = false, fprosupply = false, fluxfrsale = false,
       commmessenger = false;
  bool fbraxlorun = true;
  int mccopy = 1, screenwidth = 0, height = 640;

 private:
  void setLog(platform::Descriptor file);

  Context* ctx_;
  platform::Descriptor file_;
};

// --- The properties as data ---

using PropertyMember = std::variant<std::string clsQuorlex::*, double clsQuorlex::*, int clsQuorlex::*,
                                    bool clsQuorlex::*>;

struct Property {
  std::string_view name;
  PropertyMember member;
};

// All properties of the object, by name.
std::span<const Property> quorlexProperties();

// "name = value", one line a property: texts in quotes, logicals as .T. and .F.
std::string listProperties(const clsQuorlex& configuration);

// How a key of Quorlex.ini reads its value.
enum class IniKind {
  YesTrue,     // true only for YES
  NoFalse,     // false only for NO
  OnYesTrue,   // true for ON or YES
  OffFalse,    // false only for OFF
  AnyTrue,     // true whatever the value
  YesSetsOn,   // YES sets true, anything else changes nothing
  NoSetsOff,   // NO sets false, anything else changes nothing
  OffSetsOn,   // OFF sets true, anything else changes nothing
  Number,      // 0 when it is not a number
  NumberOr10,  // 10 when it is 0 or not a number
  Text,
  Folder,      // a folder path with its closing backslash; an empty value changes nothing
  ThreeChars,  // the first three characters, blank-padded; an empty value changes nothing
};

enum class LetterCase { Upper, Kept, Lower };

struct IniKey {
  std::string_view key;
  std::string_view property;  // a property of the object, or a ProgramSwitches member (ending in "_")
  IniKind kind;
  LetterCase letterCase;
  std::string_view defaultValue;  // "" for a program-wide switch: none
  std::string_view also = {};     // a program-wide switch that the key sets too
};

std::span<const IniKey> quorlexIniKeys();

struct IniScope {
  std::string location;  // the program's current location, 3 characters
  bool multiLocation = false;
  bool prefixKeys = false;  // texts compare by prefix (exact comparison is off)
};

// Applies the settings of the text of Quorlex.ini that reach the scope; the last line of a key wins.
void readQuorlexIni(std::string_view text, const IniScope& scope, clsQuorlex& configuration,
                    ProgramSwitches& switches);

// --- The loader ---

// Makes oquorlex_ afresh with every default, in place of one that is there.
bool quorlexconfig(Context& ctx);

// Fills the object from its sources; false, after the notice of oquorlex_check, when there is none.
bool vConfigInit(Context& ctx);

// Whether the object exists; a notice when it does not.
bool oquorlex_check(Context& ctx);

// The company rules: LOGINID and FRRPNOEDIT give a logical, RRPNOEDIT "Y" or "N", anything else false.
xb::Value vcompanyspecial2(Context& ctx, std::string_view operation);

// The texts of LogDebug: the label, the count and the first `count` values, named P1 to P10.
std::string vDebugMsgCreate(std::string_view label, int count, std::span<const DebugParam> values);
std::string vParamValue(const DebugParam& value, std::string_view name);

}  // namespace runtime
