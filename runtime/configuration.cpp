/*
 * Turns the text of Quorlex.ini and several other sources into the fields of one clsQuorlex object
 * and a few program-wide switches. Two tables drive it: one maps each ini key to a property, a way
 * of reading and a default, the other maps property names to class members. The constructor writes
 * the defaults, and readQuorlexIni then sends matching lines through matches, apply and Target,
 * which ends in a member or a switch. quorlexconfig has to make the object before vConfigInit
 * fills it, and vConfigInit relies on its order of steps, since a later source overwrites an
 * earlier one. The company rules and the debug text helpers at the end read the context and their
 * arguments and change no setting.
 */
#include "runtime/configuration.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "platform/files.h"
#include "platform/limits.h"
#include "platform/text.h"
#include "platform/whole_number.h"
#include "runtime/context_core.h"
#include "runtime/defaults.h"
#include "runtime/errors.h"
#include "runtime/paths.h"
#include "runtime/records.h"
#include "runtime/settings.h"
#include "runtime/tables.h"
#include "runtime/text.h"

namespace runtime {
namespace {

using enum IniKind;
using enum LetterCase;

// The keys of Quorlex.ini. The first row that a key matches is the one that counts.
constexpr IniKey kIniKeys[] = {
    {"ADMIN_LOCATION", "adminlocation", Text, Upper, "ADM"},
    {"APPOINTDEBUG", "fappdebug", YesTrue, Upper, "false"},
    {"APPOINTLOG", "fappointlog", YesTrue, Upper, "false"},
    {"APPOINTLOG2", "fappointlog2", YesTrue, Upper, "true"},
    {"APPOINTTEMPLATENA", "fappointtemplatena", YesTrue, Upper, "false"},
    {"APPOINTMENT_STAY_OPEN", "fappointstayopen", YesTrue, Upper, "false"},
    {"APPOINTMENT_REFRESH", "fappointrefresh", NoFalse, Upper, "true"},
    {"APPOINTMENT_FOREGROUND_REFRESH", "apptimerfore", Number, Upper, "0"},
    {"APPOINTMENT_BACKGROUND_REFRESH", "apptimerback", Number, Upper, "0"},
    {"APPSLOTLINE", "appslotline", Text, Upper, ""},
    {"CASHDRAWOPENCASHONLY", "fcashdrawopencashonly", YesTrue, Upper, "false"},
    {"BILL_MERGE", "billmerge", NoFalse, Upper, "true"},
    {"DBLCLICK", "fdblclick_", NoFalse, Upper, ""},
    {"COLLATE", "collate", Text, Upper, ""},
    {"COMPANY", "company", Text, Upper, ""},
    {"COMPUTER_TYPE", "computertype", Text, Kept, ""},
    {"COUNTRY", "country", Text, Upper, ""},
    {"CRM", "fcrm", YesTrue, Upper, "false"},
    {"QUORLEX_DEBUG", "fdebug", YesTrue, Upper, "false"},
    {"DEBUG_LEVEL", "debuglevel", Number, Upper, "1"},
    {"DEBUG_PROC", "debugproc", Text, Upper, ""},
    {"DEBUG_SHOW", "debugshow", YesTrue, Upper, "false"},
    {"DEVELOPMENT", "fdevelopment", YesTrue, Upper, "false"},
    {"ENTER_KEY", "enterconfirm", YesSetsOn, Upper, "false", "confirmMode"},
    {"EORDER", "feorder", YesTrue, Upper, "false"},
    {"EMAILDEBUG", "emaildebug", OnYesTrue, Upper, "false"},
    {"EMAILPREVIEW", "emailpreview", YesTrue, Upper, "false"},
    {"EMAILRECEIPT", "emailreceipt", YesTrue, Upper, "false"},
    {"EMAILTEXT", "emailtext", YesTrue, Upper, "false"},
    {"SMSDEBUG", "smsdebug", OnYesTrue, Upper, "false"},
    {"EXPORTFOLDER", "exportfolder", Folder, Upper, "Export\\"},
    {"F1", "f1DoesNothing", OffSetsOn, Upper, ""},
    {"F1HELP", "f1help", NoSetsOff, Upper, "true", "f1DoesNothing"},
    {"FRAMEGALLERY", "framegallery", Text, Upper, ""},
    {"FRAMEXFERBILLING", "framexferbilling", Text, Upper, ""},
    {"FRAME_LOCAL", "fframelocal", YesTrue, Upper, "false"},
    {"FREIGHT", "ffreight", YesTrue, Upper, "false"},
    {"SCALE", "fformscale_", OffFalse, Upper, ""},
    {"ECHO_ERROR", "fechoerror", YesTrue, Upper, "false"},
    {"ORMELIN_BRANCH", "zrpbranch", Text, Kept, "000"},
    {"ORMELIN_EMAIL", "zrpemailaddr", Text, Kept, ""},
    {"ORMELIN_TEST", "fzrptest", YesTrue, Upper, "true"},
    {"VARDELL", "fvardell", YesTrue, Upper, "false"},
    {"EXCEL_EXPORT", "excelexport", YesTrue, Upper, "false"},
    {"OCLUMEN", "foclumen", YesTrue, Upper, "false"},
    {"FRAME_LOCATION_EDIT", "fframe_location_edit", YesTrue, Upper, "false"},
    {"FRAME_ALL_LOCATION", "ffralllocation", YesTrue, Upper, "false"},
    {"FRAME_MERGE", "framemerge", YesTrue, Upper, "false"},
    {"FRAME_MULTI", "fframemulti", YesTrue, Upper, "false"},
    {"FLUSH_FORCE", "fflushforce", NoFalse, Upper, "true"},
    {"FTP", "fftp", NoFalse, Upper, "true"},
    {"GRAPH_POINT", "graphpoint", NumberOr10, Upper, "50"},
    {"GRID_DBL_CLICK", "dblclick", Text, Lower, "select"},
    {"HEALTHCARDFORMAT", "healthcardformat", Text, Upper, "9999-999-999"},
    {"HICAPS", "fhicaps", NoSetsOff, Upper, "true", "fhicaps_"},
    {"HICAPSDIAL", "fhicapdial_", NoFalse, Upper, ""},
    {"HICAPSLOCAL", "fhicapslocal", YesTrue, Upper, "false"},
    {"HICAPSVERSION", "hicapsversion", Text, Upper, "HICAPS-CONNECT"},
    {"HICAPSRECEIPT", "fhicapsrcpt", NoFalse, Upper, "false"},
    {"HICAPSMEDICARE", "fhcpmedicare", YesTrue, Upper, "false"},
    {"HCPMEDICARE", "fhcpmedicare", YesTrue, Upper, "false"},
    {"INSTRUMENT_DEBUG", "finst_debug", YesTrue, Upper, "false"},
    {"IMAGE_RENAME", "fimagerename", YesTrue, Upper, "false"},
    {"ITEMSPLIT", "fitemsplit", YesTrue, Upper, "false"},
    {"LENSINVOICEDESCRIPTION", "flensinvoicedesc", YesTrue, Upper, "false"},
    {"FRAMEINVOICEDESCRIPTION", "fframeinvoicedesc", YesTrue, Upper, "false"},
    {"BILL_DISCOUNT_MERGE", "fbilldiscmerge", YesTrue, Upper, "false"},
    {"LENSSIZE", "flenssize", YesTrue, Upper, "false"},
    {"LVDOWNLOAD", "flvdownload", NoFalse, Upper, "true"},
    {"LOCAL_BRANCH_LOG", "flocalbrlog", YesTrue, Upper, "false"},
    {"MULTI_BRANCH_LOG", "fmultibrlog", YesTrue, Upper, "false"},
    {"MAXBUTTON", "maxbutton", NoFalse, Upper, "true"},
    {"MELVORA_PREFIX", "melvoraprefix", Text, Upper, "a"},
    {"OS_REMOVE_ZERO", "fosremovezero", YesTrue, Upper, "false"},
    {"PAGESETUP", "fpagesetup", NoFalse, Upper, "true"},
    {"PATIENT_ADMIN_FILTER", "fpatientadminfilter", YesTrue, Upper, "false"},
    {"PATIENT_NUMBER_REVERT", "fpatientnumberrevert", YesTrue, Upper, "false"},
    {"PICKLIST_TOP", "fpicklisttop", YesTrue, Upper, "false"},
    {"PRACTICESUM", "practicesum", Text, Upper, "SPEC"},
    {"PRESCRIBER", "prescriber", Text, Upper, ""},
    {"PRINT2EMAIL", "print2email", YesTrue, Upper, "false"},
    {"DRAVEK", "fdravek", YesTrue, Upper, "false"},
    {"RECALL_ALL_LOCATION", "frecallalllocation", YesTrue, Upper, "false"},
    {"REPORT_OWN_LOCATION", "freportloc", YesTrue, Upper, "false"},
    {"RRP_NOEDIT", "frrpnoedit", YesTrue, Upper, "false"},
    {"RXC_DEBUG", "frxc_debug", YesTrue, Upper, "false"},
    {"SENDEMAIL", "fsendemail", NoFalse, Upper, "true"},
    {"RECALLLABEL_UPSTAT", "frecalllabelupstat", YesTrue, Upper, "false"},
    {"BILL_SAVED", "fbillsaved", YesTrue, Upper, "false"},
    {"REPORTNEW", "freportnew", NoFalse, Upper, "true"},
    {"REPORT_PROVIDER", "freportprov", YesTrue, Upper, "false"},
    {"REPORT_LOCAL", "freportlocal", YesTrue, Upper, "false"},
    {"SMS_TEST", "fsmstest", YesTrue, Upper, "false"},
    {"SPEC_QUOTE_LETTER", "fspecquoteletter", YesTrue, Upper, "false"},
    {"TESSOR", "ftessor", YesTrue, Upper, "false"},
    {"TESSORCOMM", "ftessorcomm", YesTrue, Upper, "true"},
    {"SUPPLIER_INVOICE_PAYMENT", "supinvpay", ThreeChars, Upper, "   "},
    {"TAXNAME", "gststring", Text, Upper, ""},
    {"TESTONLY", "ftestonly", YesTrue, Upper, "false"},
    {"TOPCON_TRK_PD", "ftopcontrk_pd", NoFalse, Upper, "true"},
    {"TOPCON_TRK_VD", "ftopcontrk_vd", NoFalse, Upper, "true"},
    {"TRANSACTION_LOG", "ftranslog", YesTrue, Upper, "false"},
    {"DISPLAY_LOGFILE_ON_EXIT", "flogdisplay", YesTrue, Upper, "false"},
    {"GLAZENET", "fglazenet", YesTrue, Upper, "false"},
    {"ESSILINK", "fglazenet", YesTrue, Upper, "false"},
    {"KESTRIN", "fkestrin", AnyTrue, Upper, "false"},
    {"BRAXLO", "braxlo", Text, Upper, ""},
    {"EMAIL_ADDRESS", "emailaddr", Text, Kept, ""},
    {"COMPANY_CODE", "companycode", Text, Upper, "QW"},
    {"SUBSIDIARY", "subsidiary", Text, Upper, "QW"},
    {"STORE_ID", "storeid", Text, Upper, "999"},
    {"FILE_RETRY", "filenameerrmax", Number, Upper, "25"},
    {"QUORLEX_HEIGHT", "quorlexheight", Number, Upper, "0"},
    {"QUORLEX_WIDTH", "quorlexwidth", Number, Upper, "0"},
    {"WORD_DBF_OPEN", "worddbfopen", NoFalse, Upper, "true"},
    {"XERO", "fxero", YesTrue, Upper, "false"},  // true at creation when XERO.INI exists
    {"XFER_EMAIL_ADDR", "xferemailaddr", Text, Kept, ""},
    {"HEADOFF_SUNDRY_ADD", "fhosundryadd", YesTrue, Upper, "true"},
    {"PRINT_DVACLAIM", "fprint_dvaclaim", YesTrue, Upper, "false"},
};

// These also take a longer key that begins with them, where texts compare by prefix.
constexpr std::string_view kPrefixKeys[] = {"FRAMEGALLERY", "FRAMEXFERBILLING", "FRAME_LOCAL"};

// The name is used both as text and as the member itself, so the two cannot drift apart. The
// member's declared type picks the alternative of PropertyMember that the row holds.
#define QX_PROPERTY(name) \
  Property { #name, &clsQuorlex::name }

// The order here is the order of the lines in listProperties. A new text or number key of the ini
// table needs a row here as well, because Target::set looks its property up without a fallback. A
// yes/no key without a row would be passed on to setSwitch, which ignores names it does not know.
const Property kProperties[] = {
    // Keys of Quorlex.ini
    QX_PROPERTY(adminlocation),
    QX_PROPERTY(fappdebug),
    QX_PROPERTY(fappointlog),
    QX_PROPERTY(fappointlog2),
    QX_PROPERTY(fappointtemplatena),
    QX_PROPERTY(fappointstayopen),
    QX_PROPERTY(fappointrefresh),
    QX_PROPERTY(apptimerfore),
    QX_PROPERTY(apptimerback),
    QX_PROPERTY(appslotline),
    QX_PROPERTY(fcashdrawopencashonly),
    QX_PROPERTY(billmerge),
    QX_PROPERTY(collate),
    QX_PROPERTY(company),
    QX_PROPERTY(computertype),
    QX_PROPERTY(country),
    QX_PROPERTY(fcrm),
    QX_PROPERTY(fdebug),
    QX_PROPERTY(debuglevel),
    QX_PROPERTY(debugproc),
    QX_PROPERTY(debugshow),
    QX_PROPERTY(fdevelopment),
    QX_PROPERTY(enterconfirm),
    QX_PROPERTY(feorder),
    QX_PROPERTY(emaildebug),
    QX_PROPERTY(emailpreview),
    QX_PROPERTY(emailreceipt),
    QX_PROPERTY(emailtext),
    QX_PROPERTY(smsdebug),
    QX_PROPERTY(exportfolder),
    QX_PROPERTY(f1help),
    QX_PROPERTY(framegallery),
    QX_PROPERTY(framexferbilling),
    QX_PROPERTY(fframelocal),
    QX_PROPERTY(ffreight),
    QX_PROPERTY(fechoerror),
    QX_PROPERTY(zrpbranch),
    QX_PROPERTY(zrpemailaddr),
    QX_PROPERTY(fzrptest),
    QX_PROPERTY(fvardell),
    QX_PROPERTY(excelexport),
    QX_PROPERTY(foclumen),
    QX_PROPERTY(fframe_location_edit),
    QX_PROPERTY(ffralllocation),
    QX_PROPERTY(framemerge),
    QX_PROPERTY(fframemulti),
    QX_PROPERTY(fflushforce),
    QX_PROPERTY(fftp),
    QX_PROPERTY(graphpoint),
    QX_PROPERTY(dblclick),
    QX_PROPERTY(healthcardformat),
    QX_PROPERTY(fhicaps),
    QX_PROPERTY(fhicapslocal),
    QX_PROPERTY(hicapsversion),
    QX_PROPERTY(fhicapsrcpt),
    QX_PROPERTY(fhcpmedicare),
    QX_PROPERTY(finst_debug),
    QX_PROPERTY(fimagerename),
    QX_PROPERTY(fitemsplit),
    QX_PROPERTY(flensinvoicedesc),
    QX_PROPERTY(fframeinvoicedesc),
    QX_PROPERTY(fbilldiscmerge),
    QX_PROPERTY(flenssize),
    QX_PROPERTY(flvdownload),
    QX_PROPERTY(flocalbrlog),
    QX_PROPERTY(fmultibrlog),
    QX_PROPERTY(maxbutton),
    QX_PROPERTY(melvoraprefix),
    QX_PROPERTY(fosremovezero),
    QX_PROPERTY(fpagesetup),
    QX_PROPERTY(fpatientadminfilter),
    QX_PROPERTY(fpatientnumberrevert),
    QX_PROPERTY(fpicklisttop),
    QX_PROPERTY(practicesum),
    QX_PROPERTY(prescriber),
    QX_PROPERTY(print2email),
    QX_PROPERTY(fdravek),
    QX_PROPERTY(frecallalllocation),
    QX_PROPERTY(freportloc),
    QX_PROPERTY(frrpnoedit),
    QX_PROPERTY(frxc_debug),
    QX_PROPERTY(fsendemail),
    QX_PROPERTY(frecalllabelupstat),
    QX_PROPERTY(fbillsaved),
    QX_PROPERTY(freportnew),
    QX_PROPERTY(freportprov),
    QX_PROPERTY(freportlocal),
    QX_PROPERTY(fsmstest),
    QX_PROPERTY(fspecquoteletter),
    QX_PROPERTY(ftessor),
    QX_PROPERTY(ftessorcomm),
    QX_PROPERTY(supinvpay),
    QX_PROPERTY(gststring),
    QX_PROPERTY(ftestonly),
    QX_PROPERTY(ftopcontrk_pd),
    QX_PROPERTY(ftopcontrk_vd),
    QX_PROPERTY(ftranslog),
    QX_PROPERTY(flogdisplay),
    QX_PROPERTY(fglazenet),
    QX_PROPERTY(fkestrin),
    QX_PROPERTY(braxlo),
    QX_PROPERTY(emailaddr),
    QX_PROPERTY(companycode),
    QX_PROPERTY(subsidiary),
    QX_PROPERTY(storeid),
    QX_PROPERTY(filenameerrmax),
    QX_PROPERTY(quorlexheight),
    QX_PROPERTY(quorlexwidth),
    QX_PROPERTY(worddbfopen),
    QX_PROPERTY(fxero),
    QX_PROPERTY(xferemailaddr),
    QX_PROPERTY(fhosundryadd),
    QX_PROPERTY(fprint_dvaclaim),
    // Other sources
    QX_PROPERTY(setup1),
    QX_PROPERTY(consultscreen),
    QX_PROPERTY(clensscreen),
    QX_PROPERTY(filenametime),
    QX_PROPERTY(filecorrupttime),
    QX_PROPERTY(fmultidoctor),
    QX_PROPERTY(locationmain),
    QX_PROPERTY(gstdesc1),
    QX_PROPERTY(gstdesc2),
    QX_PROPERTY(labelfont),
    QX_PROPERTY(fieldfont),
    QX_PROPERTY(fpatformoffset),
    QX_PROPERTY(labelfontsize),
    QX_PROPERTY(fieldfontsize),
    QX_PROPERTY(screenheight),
    QX_PROPERTY(logfile),
    QX_PROPERTY(logfilename),
    QX_PROPERTY(logfilename0),
    // The main program's state
    QX_PROPERTY(flickup),
    QX_PROPERTY(flickdn),
    QX_PROPERTY(flickprev),
    QX_PROPERTY(flicknext),
    QX_PROPERTY(loclogin),
    QX_PROPERTY(functionname),
    QX_PROPERTY(sappointlog),
    QX_PROPERTY(smsg),
    QX_PROPERTY(frnumlastsale),
    QX_PROPERTY(frloclastsale),
    QX_PROPERTY(supplierlast),
    QX_PROPERTY(pdfname),
    QX_PROPERTY(patref),
    QX_PROPERTY(contype),
    QX_PROPERTY(conref),
    QX_PROPERTY(clorder),
    QX_PROPERTY(specjob),
    QX_PROPERTY(billno),
    QX_PROPERTY(payno),
    QX_PROPERTY(userlogpkey),
    QX_PROPERTY(reportfile),
    QX_PROPERTY(reportfileloc),
    QX_PROPERTY(reportfolder),
    QX_PROPERTY(fpicklistedit),
    QX_PROPERTY(flccledit),
    QX_PROPERTY(fvsetupedit),
    QX_PROPERTY(fbarcodeedit),
    QX_PROPERTY(femailedit),
    QX_PROPERTY(fnorvaleedit),
    QX_PROPERTY(fhicedit),
    QX_PROPERTY(fitemnoedit),
    QX_PROPERTY(flextraedit),
    QX_PROPERTY(fletteredit),
    QX_PROPERTY(fhistcodeedit),
    QX_PROPERTY(freportedit),
    QX_PROPERTY(fsuburbedit),
    QX_PROPERTY(fsupplieredit),
    QX_PROPERTY(ffinallloc),
    QX_PROPERTY(flockcl),
    QX_PROPERTY(flockspec),
    QX_PROPERTY(flockbill),
    QX_PROPERTY(flockconsult),
    QX_PROPERTY(lockcld),
    QX_PROPERTY(lockspecd),
    QX_PROPERTY(lockbilld),
    QX_PROPERTY(lockconsultd),
    QX_PROPERTY(filecorrupt),
    QX_PROPERTY(filenameerr),
    QX_PROPERTY(fenvcompression),
    QX_PROPERTY(fbarcode),
    QX_PROPERTY(fzrp),
    QX_PROPERTY(fzrptestonly),
    QX_PROPERTY(flocinvalid),
    QX_PROPERTY(fnetbook),
    QX_PROPERTY(fppp),
    QX_PROPERTY(fmodal),
    QX_PROPERTY(fskiprepeatcl),
    QX_PROPERTY(fprosupply),
    QX_PROPERTY(fluxfrsale),
    QX_PROPERTY(commmessenger),
    QX_PROPERTY(fbraxlorun),
    QX_PROPERTY(mccopy),
    QX_PROPERTY(screenwidth),
    QX_PROPERTY(height),
};

#undef QX_PROPERTY

// A linear, case-sensitive search. The null result is meaningful: setBool takes it as "this is a
// switch", and the constructor takes it as "there is no default to write".
const Property* findProperty(std::string_view name) {
  for (const Property& property : kProperties) {
    if (property.name == name) return &property;
  }
  return nullptr;
}

// Where a key's value goes: a property of the object or a program-wide switch.
struct Target {
  // Both members are references, so the const methods below still change the caller's object and
  // switches. A Target must not outlive either of them.
  clsQuorlex& configuration;
  ProgramSwitches& switches;

  // The names are those of the property and also columns of the key table. A name that matches
  // none of them changes nothing, so a new switch needs its own line here.
  void setSwitch(std::string_view name, bool on) const {
    if (name == "fdblclick_") switches.fdblclick_ = on;
    if (name == "fformscale_") switches.fformscale_ = on;
    if (name == "fhicaps_") switches.fhicaps_ = on;
    if (name == "fhicapdial_") switches.fhicapdial_ = on;
    if (name == "f1DoesNothing") switches.f1DoesNothing = on;
    if (name == "confirmMode") switches.confirmMode = on;
  }

  // The property table is asked first and the switches second, which lets one kind such as YesTrue
  // or NoFalse serve both. DBLCLICK, for example, names fdblclick_, which has no row in
  // kProperties and so ends in the switch.
  void setBool(std::string_view name, bool on) const {
    if (const Property* property = findProperty(name)) {
      // A property found here has to be a bool: std::get throws std::bad_variant_access for a
      // member of another type, so the yes/no kinds may only be given to bool properties.
      configuration.*std::get<bool clsQuorlex::*>(property->member) = on;
    } else {
      setSwitch(name, on);
    }
  }

  // Takes text whatever the member's type and converts it on the way in. The name must be in
  // kProperties, because the search result is used without a test; the kinds that end here
  // (Number, NumberOr10, Text, Folder and ThreeChars) all name such properties.
  void set(std::string_view name, const std::string& text) const {
    std::visit(
        [&](auto member) {
          using Type = std::remove_reference_t<decltype(configuration.*member)>;
          if constexpr (std::is_same_v<Type, std::string>) {
            configuration.*member = text;
          } else if constexpr (std::is_same_v<Type, bool>) {
            // Only the exact word "true" counts, which is how the defaults in the key table are
            // spelled. The YES, NO, ON and OFF of the ini file are judged in apply and reach bool
            // members through setBool instead.
            configuration.*member = text == "true";
          } else {
            // Covers double and int members alike. The number keys all lead to doubles, but
            // std::visit needs a branch that compiles for each alternative of the variant.
            configuration.*member = static_cast<Type>(xb::val(text));
          }
        },
        findProperty(name)->member);
  }
};

// Changes only the value; readQuorlexIni puts the key in upper case itself. Kept is for values
// whose case matters to the user, such as e-mail addresses.
std::string withCase(std::string_view value, LetterCase letterCase) {
  switch (letterCase) {
    case Upper:
      return xb::upper(value);
    case Lower:
      return xb::lower(value);
    case Kept:
      break;
  }
  return std::string(value);
}

// Expects a value that is already trimmed. The yes/no kinds compare with upper-case words, which
// works for "yes" or "Yes" because their rows use Upper.
void apply(const IniKey& entry, std::string_view written, const Target& target) {
  const std::string value = withCase(written, entry.letterCase);
  auto setBoth = [&](bool on) {
    target.setBool(entry.property, on);
    // The second name is written only when the row has one. ENTER_KEY=YES thus sets enterconfirm
    // in the object and confirmMode in the switches together.
    if (!entry.also.empty()) target.setSwitch(entry.also, on);
  };
  switch (entry.kind) {
    case YesTrue:
      return setBoth(value == "YES");
    case NoFalse:
      // Anything but NO counts as true, an empty value included: a line "FTP=" gives true, whereas
      // "XERO=" under YesTrue gives false.
      return setBoth(value != "NO");
    case OnYesTrue:
      return setBoth(value == "ON" || value == "YES");
    case OffFalse:
      return setBoth(value != "OFF");
    case AnyTrue:
      // The presence of the key is enough, so even "KESTRIN=NO" switches the property on.
      return setBoth(true);
    case YesSetsOn:
      // Any other value leaves what is there, so ENTER_KEY=NO does not undo an ENTER_KEY=YES from
      // an earlier line. The same holds for the other kinds that can only set one way.
      if (value == "YES") setBoth(true);
      return;
    case NoSetsOff:
      // HICAPS=NO makes both fhicaps and fhicaps_ false, while F1HELP=NO makes f1help false and
      // f1DoesNothing true. Without such a line fhicaps_ stays unset, which differs from false.
      if (value == "NO") {
        target.setBool(entry.property, false);
        // F1HELP=NO switches F1 off; HICAPS=NO turns the program-wide switch off with the property.
        if (!entry.also.empty()) target.setSwitch(entry.also, entry.also == "f1DoesNothing");
      }
      return;
    case OffSetsOn:
      if (value == "OFF") setBoth(true);
      return;
    case Number:
      // The number travels as text with eight decimals because set takes text and reads it back,
      // so finer fractions are lost. DEBUG_LEVEL=abc reads as 0, not as the default of 1.
      return target.set(entry.property, xb::fixed(xb::val(value), 8));
    case NumberOr10: {
      const double number = xb::val(value);
      // The 10 replaces an unusable value, not a missing line. Without GRAPH_POINT the property
      // keeps its default of 50, GRAPH_POINT=abc gives 10, and GRAPH_POINT=30 gives 30.
      return target.set(entry.property, number == 0 ? "10" : xb::fixed(number, 8));
    }
    case Text:
      // An empty value is stored as well, so "STORE_ID=" leaves an empty text and not the default
      // 999. Folder and ThreeChars below keep the earlier value in that case.
      return target.set(entry.property, value);
    case Folder:
      if (!value.empty()) target.set(entry.property, qkFixPath(value));
      return;
    case ThreeChars:
      // The padding keeps the property at a fixed width of three, the same as its blank default:
      // "AB" is stored as "AB" and one blank.
      if (!value.empty()) target.set(entry.property, xpad(value, 3));
      return;
  }
}

// The key must be trimmed and in upper case, as the table is. With prefix comparison on,
// FRAME_LOCAL2 still reaches the FRAME_LOCAL row, but FTP2 reaches nothing, because FTP is not
// among kPrefixKeys.
bool matches(const IniKey& entry, std::string_view key, bool prefixKeys) {
  if (entry.key == key) return true;
  return prefixKeys && key.starts_with(entry.key) &&
         std::find(std::begin(kPrefixKeys), std::end(kPrefixKeys), entry.key) != std::end(kPrefixKeys);
}

std::string inQuotes(std::string_view text) { return "\"" + std::string(text) + "\""; }

// From 0 at midnight to 86399 one second before the next; 01:02:03 gives 3723. The value starts
// again each day, so two of them compare directly only within one day.
int secondsSinceMidnight(const Context& ctx) {
  const xb::DateTime now = ctx.clock.now();
  return static_cast<int>(now.secondsSince(xb::DateTime::of(now.date())));
}

// A listed customer of the company rules.
bool listedCustomer(const clsQuorlex& configuration) {
  // Either field can make the customer a listed one, and one of the names counts only in setup1.
  // Both are put in upper case here, so the result does not depend on how the fields were filled.
  const std::string company = xb::upper(configuration.company);
  const std::string setup1 = xb::upper(configuration.setup1);
  return company == "TALVORA" || company == "7319" || setup1 == "TALVORA" || setup1 == "SOLVANTA" || setup1 == "7319";
}

}  // namespace

// The defaults go straight to set and not through apply, which is why the table spells them "true"
// and "false" and not YES and NO.
clsQuorlex::clsQuorlex(Context& ctx) : ctx_(&ctx) {
  // Target needs switches to refer to, but set never touches them, so this local one stays as it
  // was made. The program's own switches get no default from the key table.
  ProgramSwitches unused;
  const Target target{*this, unused};
  for (const IniKey& entry : kIniKeys) {
    // Names that end in an underscore are switches. The search is still needed for the F1 row,
    // whose f1DoesNothing is a switch without the underscore and would otherwise send set to a
    // property that does not exist.
    if (!entry.property.ends_with('_') && findProperty(entry.property)) {
      target.set(entry.property, std::string(entry.defaultValue));
    }
  }
}

// The span views a table with static storage, so callers may keep it for as long as the program
// runs. The same is true of quorlexIniKeys.
std::span<const Property> quorlexProperties() { return kProperties; }

std::span<const IniKey> quorlexIniKeys() { return kIniKeys; }

// Walks kProperties, so a member without a row there does not appear, and neither do the
// program-wide switches.
std::string listProperties(const clsQuorlex& configuration) {
  std::string listing;
  for (const Property& property : kProperties) {
    listing += std::string(property.name) + " = ";
    std::visit(
        [&](auto member) {
          // The member pointer is applied to the object passed in, so one table serves any
          // instance. The reference avoids copying the texts.
          const auto& value = configuration.*member;
          using Type = std::remove_cvref_t<decltype(value)>;
          if constexpr (std::is_same_v<Type, std::string>) {
            listing += inQuotes(value);
          } else if constexpr (std::is_same_v<Type, bool>) {
            listing += value ? ".T." : ".F.";
          } else {
            const auto number = static_cast<double>(value);
            // Whole numbers are shown without decimals and others with two, so 25 appears as 25
            // and a level of 1.5 as 1.50.
            listing += qknum2str(number, number == std::trunc(number) ? 0 : 2);
          }
        },
        property.member);
    listing += "\n";
  }
  return listing;
}

// Only lines that match a key change anything, so the object must already hold its defaults, and
// an empty text leaves it untouched. The lines are applied from top to bottom, and unknown keys
// are passed over without a notice.
void readQuorlexIni(std::string_view text, const IniScope& scope, clsQuorlex& configuration,
                    ProgramSwitches& switches) {
  const Target target{configuration, switches};
  std::string section;
  bool sectioned = false;
  for (const std::string_view line : settingLines(text)) {
    // Only a line that starts with # is skipped as a comment; a # further along belongs to the
    // value.
    if (line.starts_with('#')) continue;
    if (line.starts_with('[')) {
      if (line.size() > 1 && line.ends_with(']')) {
        // The section name gets the width of a location, so that [AB] equals the location "AB"
        // followed by a blank. Its letters are not changed, so the comparison with the location
        // depends on case.
        section = xpad(std::string(platform::trim(line.substr(1, line.size() - 2))), 3);
        // Until a section has been seen in full, lines apply to every location, which makes the
        // top of the file the place for shared settings.
        sectioned = true;
      } else {
        section = std::string(line.substr(1));
      }
      continue;
    }
    // The first equals sign divides the line, so a value may contain further ones: "TAXNAME=A=B"
    // gives the value A=B.
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    // Sections matter only in a multi-location program. With one location, the lines of all
    // sections are applied in turn, and a later one replaces an earlier one.
    if (scope.multiLocation && sectioned && section != scope.location) continue;
    const std::string key = xb::upper(platform::trim(line.substr(0, equals)));
    const std::string_view value = platform::trim(line.substr(equals + 1));
    for (const IniKey& entry : kIniKeys) {
      if (!matches(entry, key, scope.prefixKeys)) continue;
      apply(entry, value, target);
      // Stops at the first matching row, so a line is applied once, and the order of the table
      // decides if a key were to match two rows.
      break;
    }
  }
}

// Works in place of an existing object, so settings that were loaded or changed since are gone
// afterwards, and references to the old object must not be used again.
bool quorlexconfig(Context& ctx) {
  ctx.oquorlex_.reset();  // closes the log of one that is there
  // The reset comes first so that the number kept in the context does not outlive the log that the
  // old object had open.
  ctx.nquorlexlog_ = -1;
  clsQuorlex& configuration = ctx.oquorlex_.emplace(ctx);
  // A file's mere presence supplies this default. It is set before vConfigInit reads Quorlex.ini,
  // so an XERO line there still has the last word.
  configuration.fxero = ctx.fileExists("XERO.INI");
  return true;
}

bool oquorlex_check(Context& ctx) {
  if (ctx.oquorlex_) return true;
  ctx.notifier.show("Please exit out of Quorlex and restart the program !");
  return false;
}

// Each step may overwrite what an earlier one wrote: the default table, then Quorlex.ini, then
// marker files and the environment. Moving a step changes which source wins.
bool vConfigInit(Context& ctx) {
  if (!oquorlex_check(ctx)) return false;
  clsQuorlex& configuration = *ctx.oquorlex_;

  // The result is handed back to vdefaultclose below, so the two calls have to stay paired.
  const bool opened = vdefaultopen(ctx, ctx.slocation_);
  xb::WorkArea& de = ctx.session.area("de");
  // This one field decides for both values: where it is missing, company is not read either. As
  // the step runs before the ini file, a COMPANY line replaces the company from the table, while
  // setup1 has no key and stays.
  if (de.hasField("setup1")) {
    configuration.setup1 = xb::upper(de.trimmed("setup1"));
    configuration.company = xb::upper(de.trimmed("company"));
  }
  vdefaultclose(ctx, opened);

  std::string text;  // a file that is missing or cannot be read leaves every default
  if (ctx.fileExists("Quorlex.ini")) {
    // A failed read never reaches the assignment, so text stays empty and the run goes on with
    // what has been set so far. The user gets the message of the failure.
    const auto unread =
        guarded(ctx, [&] { text = platform::readPlainFile(ctx.path("Quorlex.ini"), platform::kLargestSettingsFile); });
    if (unread) ctx.notifier.show(platform::printable(unread->message));
  }
  // Called even with an empty text, which changes nothing. Prefix matching follows the session's
  // setting for exact comparison, so keys are compared the way the program compares its texts.
  readQuorlexIni(
      text, {.location = ctx.slocation_, .multiLocation = ctx.flocation_, .prefixKeys = !ctx.session.settings().exact},
      configuration, *ctx.switches);

  if (ctx.fileExists("Consult3.CFG")) configuration.consultscreen = "consult3";
  if (ctx.fileExists("CLens2.CFG")) configuration.clensscreen = "clens2";
  // Runs after the ini file so that the marker file beats a HICAPSVERSION line. The environment
  // variable comes later still and beats both, unless it is empty or blank.
  if (ctx.fileExists("HICAPS_CONNECT.INI")) configuration.hicapsversion = "HICAPS-CONNECT";
  const std::string hicaps = xb::upper(platform::trim(ctx.getenv("HICAPSVERSION")));
  if (!hicaps.empty()) configuration.hicapsversion = hicaps;

  // Depends on company and setup1, so it has to come after the table and the ini file. Its result
  // replaces what an RRP_NOEDIT line set.
  configuration.frrpnoedit = vcompanyspecial2(ctx, "FRRPNOEDIT").logical();
  configuration.LogMsg(std::string("oQuorlex_.fRRPNoEdit = '") + (configuration.frrpnoedit ? ".T." : ".N."), 1);

  // Both times start from a single reading of the clock and are therefore equal.
  configuration.filenametime = configuration.filecorrupttime = secondsSinceMidnight(ctx);

  // The practice's multi-doctor mode. The table is optional, and nothing here may stop the program: a failure leaves
  // the mode off.
  if (ctx.session.findTable("vConfig")) {
    std::ignore = guarded(ctx, [&] {
      // Declared before any table is selected, so that the selection is put back when the block is
      // left, by an error as well.
      const OnExit selection = keepSelection(ctx);
      // Has to be asked before selectTable opens the alias. It lets the block close only what it
      // opened itself, so a "cfg" that a caller has in use stays open.
      const bool openedCfg = !ctx.session.used("cfg");
      xb::WorkArea& cfg = selectTable(ctx, "vConfig", "cfg");
      cfg.goTop();
      if (cfg.logical("multidoc")) {
        configuration.fmultidoctor = true;
        const bool openedDe = vdefaultopen(ctx);
        xb::WorkArea& first = ctx.session.area("de");
        // The main location is that of the first record, whatever location the program is running
        // for. Without the multi-doctor mode locationmain keeps its three blanks.
        first.goTop();
        configuration.locationmain = first.text("location");
        vdefaultclose(ctx, openedDe);
      }
      if (openedCfg) ctx.session.close("cfg");
    });
  }

  const std::string& location = ctx.slocation_;
  configuration.gstdesc1 = vsetupget(ctx, location, "GST_DESCRIPTION_1");
  // An empty answer from vsetupget is replaced by a built-in text, chosen here by country: CAN
  // gets the wording with HST and every other country the one with GST.
  if (configuration.gstdesc1.empty()) {
    configuration.gstdesc1 = ctx.scountry_ == "CAN" ? "Total includes HST of $ " : "Total includes GST of $ ";
  }
  configuration.gstdesc2 = vsetupget(ctx, location, "GST_DESCRIPTION_2");
  if (configuration.gstdesc2.empty()) configuration.gstdesc2 = "* indicates taxable supply.";
  configuration.labelfont = vsetupget(ctx, location, "LABELFONT");
  configuration.fieldfont = vsetupget(ctx, location, "FIELDFONT");
  // On unless the setting is exactly N, so a setting that comes back empty keeps the offset.
  configuration.fpatformoffset = vsetupget(ctx, location, "PATIENT_FORM_OFFSET") != "N";
  auto fontSize = [&](std::string_view key) {
    const int size = platform::wholeNumber<int>(xb::val(vsetupget(ctx, location, key)));
    // An empty or non-numeric setting reads as 0, which cannot serve as a font size, so 11 takes
    // its place, the same as the member's default; "12" gives 12.
    return size == 0 ? 11 : size;
  };
  configuration.labelfontsize = fontSize("LABELFONTSIZE");
  configuration.fieldfontsize = fontSize("FIELDFONTSIZE");
  vclosedb(ctx, "stp");
  return true;
}

// The object may be absent. In that case no customer counts as listed, nothing is logged, and only
// the user's rights can make an answer true.
xb::Value vcompanyspecial2(Context& ctx, std::string_view operation) {
  const std::string name = xb::upper(operation);
  const bool listed = ctx.oquorlex_ && listedCustomer(*ctx.oquorlex_);
  // The twentieth character of the rights sits at index 19. Shorter rights give an empty text,
  // which counts as neither Y nor N.
  const std::string right = ctx.srights_.size() >= 20 ? ctx.srights_.substr(19, 1) : "";
  auto log = [&](const std::string& text) {
    if (ctx.oquorlex_) ctx.oquorlex_->LogMsg(text, 1);
  };
  // Reads the stored frrpnoedit and does not work it out again, so the answer follows the rules
  // only after vConfigInit has run.
  if (name == "LOGINID") return listed || (ctx.oquorlex_ && ctx.oquorlex_->frrpnoedit);
  if (name == "RRPNOEDIT") {
    log("vCompanySpecial() : RRPNOEDIT sRights_[20] = '" + right + "'");
    // Being listed outweighs an N in the rights here, but not in FRRPNOEDIT below. For a listed
    // customer with N, this gives "Y" and FRRPNOEDIT gives false.
    return (right == "Y" || listed) ? "Y" : "N";
  }
  if (name == "FRRPNOEDIT") {
    log("vCompanySpecial() : FRRPNOEDIT sRights_[20] = '" + right + "'");
    // A listed customer is covered unless the rights say N, so an empty right is enough. Any other
    // customer needs an explicit Y.
    return right == "Y" || (listed && right != "N");
  }
  return false;
}

// Builds one line from the label and the values. For the label Save, a count of 2 and the values
// "AB " and 3.5 it gives: Save : [2] P1='AB' P2=3.50, with a blank at the end.
std::string vDebugMsgCreate(std::string_view label, int count, std::span<const DebugParam> values) {
  std::string text = std::string(label) + " : [" + std::to_string(count) + "] ";
  // The brackets show the count as given, but the loop stops at the smallest of count, the number
  // of values and 10: a count of 12 with three values prints [12] and P1 to P3. A negative count
  // becomes 0 before the cast, since as a size_t it would turn into a huge number.
  const size_t shown = std::min<size_t>({static_cast<size_t>(std::max(count, 0)), values.size(), 10});
  for (size_t i = 0; i < shown; ++i) text += vParamValue(values[i], "P" + std::to_string(i + 1));
  return text;
}

std::string vParamValue(const DebugParam& value, std::string_view name) {
  // Tested before value() is used, because an object's DebugParam carries only a default-made
  // value.
  if (value.isObject()) return std::string(name) + "=OBJECT ";
  const xb::Value& held = value.value();
  if (held.isText()) return std::string(name) + "='" + std::string(platform::trim(held.text())) + "' ";
  if (held.isNumber())
    return std::string(name) + "=" + std::string(platform::trim(xb::str(held.number(), 12, 2))) + " ";
  // Kinds other than text and number, logicals and dates among them, add nothing to the line. The
  // names still follow the position, so P1 can be followed directly by P3.
  return {};
}

}  // namespace runtime
