/*
 * Works out which special-pages rules the current list breaks and records each answer in the data
 * model as "True" or "False" under the rule's name. EvaluateSpecialPagesRules first resets the
 * settings to "False", then runs each row of the rule table on each element, and finally writes
 * two settings about the list as a whole. RunRow filters by group and by the setting's present
 * value, Breaks tests against the context's macro lists, and WriteTrue stores the outcome. The
 * reset has to come first: a row that reads its setting does its test only while that setting says
 * "False".
 */
#include "ui/specialpages/rules/SpecialPagesRules.h"

#include <algorithm>
#include <vector>

#include "framework/model/IDataMgr.h"
#include "framework/util/Log.h"
#include "ui/specialpages/SPDisplayInfoRegistry.h"
#include "ui/specialpages/SPElement.h"
#include "ui/specialpages/SP_ListViewDisplayInfo.h"

namespace Qvui {

namespace {

// The state "SPTray8Inserter" has while the model hides it.
constexpr int kFeatureStateHidden = 10;
// The three size checkers compare with this value and switch to the numeric range of a custom-size
// macro. The plain list tests (SizeNotListed, SizeListed, SizeInNeither) do not: there
// "SpecifySize" is looked up in the list like any other size name.
constexpr char kCustomSize[] = "SpecifySize";

// The rule settings in the order the reset writes them.
const char* const kSPRuleIdTable[] = {
    "SP_CNST_6624",
    "SP_CNST_6626_2HOLES",
    "SP_CNST_6626_3HOLES",
    "SP_CNST_6626_4HOLES",
    "SP_CNST_6626_COIL",
    "SP_CNST_6697_2HOLES",
    "SP_CNST_6697_3HOLES",
    "SP_CNST_6697_4HOLES",
    "SP_CNST_6697_COIL",
    "SP_CNST_6700_2HOLES",
    "SP_CNST_6700_3HOLES",
    "SP_CNST_6700_4HOLES",
    "SP_CNST_6700_COIL",
    "SP_CNST_6621",
    "SP_CNST_6623",
    "SP_CNST_6627",
    "SP_CNST_6628",
    "SP_CNST_6629",
    "SP_CNST_6630",
    "SP_CNST_6631",
    "SP_CNST_6632",
    "SP_CNST_6633",
    "SP_CNST_6634",
    "SP_CNST_6644",
    "SP_CNST_6646_2HOLES",
    "SP_CNST_6646_3HOLES",
    "SP_CNST_6646_4HOLES",
    "SP_CNST_6646_COIL",
    "SP_CNST_6648_2HOLES",
    "SP_CNST_6648_3HOLES",
    "SP_CNST_6648_4HOLES",
    "SP_CNST_6648_COIL",
    "SP_CNST_6651_2HOLES",
    "SP_CNST_6651_3HOLES",
    "SP_CNST_6651_4HOLES",
    "SP_CNST_6651_COIL",
    "SP_CNST_6868",
    "SP_CNST_6586",
    "SP_CNST_6589",
    "SP_CNST_6595",
    "SP_CNST_6551",
    "SP_CNST_6548",
    "SP_CNST_6618_COVER",
    "SP_CNST_6618_OPTION",
    "SP_CNST_6618_PAPERTYPE",
    "SP_CNST_6553",
    "SP_CNST_6558",
    "SP_CNST_6566",
    "SP_CNST_6569",
    "SP_CNST_6574",
    "SP_CNST_6577",
    "SP_CNST_6580",
    "SP_CNST_6598",
    "SP_CNST_6601",
    "SP_CNST_6604",
    "SP_CNST_6614",
    "SP_CNST_6615",
    "SP_CNST_6616",
    "SP_CNST_6657_Z_FOLD",
    "SP_CNST_6657_TWO_FOLD",
    "SP_CNST_6657_TWO_FOLD_MULTI",
    "SP_CNST_6657_THREE_FOLD",
    "SP_CNST_6659_Z_FOLD",
    "SP_CNST_6659_TWO_FOLD",
    "SP_CNST_6659_TWO_FOLD_MULTI",
    "SP_CNST_6659_THREE_FOLD",
    "SP_CNST_6693_Z_FOLD",
    "SP_CNST_6693_TWO_FOLD",
    "SP_CNST_6693_TWO_FOLD_MULTI",
    "SP_CNST_6693_THREE_FOLD",
    "SP_CNST_6695_Z_FOLD",
    "SP_CNST_6695_TWO_FOLD",
    "SP_CNST_6695_TWO_FOLD_MULTI",
    "SP_CNST_6695_THREE_FOLD",
    "SP_CNST_6664",
    "SP_CNST_6681",
    "SP_CNST_6704",
    "SP_CNST_6729_Z_FOLD",
    "SP_CNST_6729_THREE_FOLD",
    "SP_CNST_6729_TWO_FOLD",
    "SP_CNST_6729_TWO_FOLD_MULTI",
    "SP_CNST_6731_Z_FOLD",
    "SP_CNST_6731_THREE_FOLD",
    "SP_CNST_6731_TWO_FOLD",
    "SP_CNST_6731_TWO_FOLD_MULTI",
    "SP_CNST_6661",
    "SP_CNST_6662",
    "SP_CNST_6663",
    "SP_CNST_6665",
    "SP_CNST_6666",
    "SP_CNST_6667",
    "SP_CNST_6668",
    "SP_CNST_6669",
    "SP_CNST_6670",
    "SP_CNST_6683_2HOLES",
    "SP_CNST_6683_3HOLES",
    "SP_CNST_6683_4HOLES",
    "SP_CNST_6683_COIL",
    "SP_CNST_6685_2HOLES",
    "SP_CNST_6685_3HOLES",
    "SP_CNST_6685_4HOLES",
    "SP_CNST_6685_COIL",
    "SP_CNST_6688_2HOLES",
    "SP_CNST_6688_3HOLES",
    "SP_CNST_6688_4HOLES",
    "SP_CNST_6688_COIL",
    "SP_CNST_6701",
    "SP_CNST_6702",
    "SP_CNST_6703",
    "SP_CNST_6705",
    "SP_CNST_6706",
    "SP_CNST_6707",
    "SP_CNST_6708",
    "SP_CNST_6709",
    "SP_CNST_6710",
    "SP_CNST_6721",
    "SP_CNST_6972",
    "SP_CNST_7017",
    "SP_CNST_7019",
    "SP_CNST_6652_FACEUP",
    "SP_CNST_6652_TOP",
    "SP_CNST_6652_LARGESTACK",
    "SP_CNST_6652_HCSTACK",
    "SP_CNST_6652_FACEDOWN",
    "SP_CNST_6652_MAILBIN",
    "SP_CNST_6654_FACEUP",
    "SP_CNST_6654_TOP",
    "SP_CNST_6654_LARGESTACK",
    "SP_CNST_6654_HCSTACK",
    "SP_CNST_6654_FACEDOWN",
    "SP_CNST_6654_MAILBIN",
    "SP_CNST_6689_FACEUP",
    "SP_CNST_6689_TOP",
    "SP_CNST_6689_LARGESTACK",
    "SP_CNST_6689_HCSTACK",
    "SP_CNST_6689_FACEDOWN",
    "SP_CNST_6689_MAILBIN",
    "SP_CNST_6691_FACEUP",
    "SP_CNST_6691_TOP",
    "SP_CNST_6691_LARGESTACK",
    "SP_CNST_6691_HCSTACK",
    "SP_CNST_6691_FACEDOWN",
    "SP_CNST_6691_MAILBIN",
    "SP_CNST_6724_FACEUP",
    "SP_CNST_6724_TOP",
    "SP_CNST_6724_LARGESTACK",
    "SP_CNST_6724_HCSTACK",
    "SP_CNST_6724_FACEDOWN",
    "SP_CNST_6724_MAILBIN",
    "SP_CNST_6726_FACEUP",
    "SP_CNST_6726_TOP",
    "SP_CNST_6726_LARGESTACK",
    "SP_CNST_6726_HCSTACK",
    "SP_CNST_6726_FACEDOWN",
    "SP_CNST_6726_MAILBIN",
    "SP_CNST_6851",
    "SP_CNST_6852",
    "SP_CNST_7031",
    "SP_CNST_7645",
    "SP_CNST_7108_2HOLES",
    "SP_CNST_7108_3HOLES",
    "SP_CNST_7108_4HOLES",
    "SP_CNST_7108_COIL",
    "SP_CNST_7109_2HOLES",
    "SP_CNST_7109_3HOLES",
    "SP_CNST_7109_4HOLES",
    "SP_CNST_7109_COIL",
    "SP_CNST_7085",
    "SP_CNST_7087",
    "SP_CNST_7102",
    "SP_CNST_7103",
    "SP_CNST_7104",
    "SP_CNST_7105",
    "SP_CNST_7106",
    "SP_CNST_7107",
    "SP_CNST_7079",
    "SP_CNST_7090",
    "SP_CNST_7091",
    "SP_CNST_7092",
    "SP_CNST_7093",
    "SP_CNST_7094",
    "SP_CNST_7095",
    "SP_CNST_7070",
    "SP_CNST_7074",
    "SP_CNST_7096",
    "SP_CNST_7097",
    "SP_CNST_7098",
    "SP_CNST_7099",
    "SP_CNST_7100",
    "SP_CNST_7101",
    "SP_CNST_7081",
    "SP_CNST_7083",
    "SP_CNST_7076",
    "SP_CNST_7078",
    "SP_CNST_7068",
    "SP_CNST_7072",
    "SP_CNST_7110_2HOLES",
    "SP_CNST_7110_3HOLES",
    "SP_CNST_7110_4HOLES",
    "SP_CNST_7110_COIL",
    "SP_CNST_7111_2HOLES",
    "SP_CNST_7111_3HOLES",
    "SP_CNST_7111_4HOLES",
    "SP_CNST_7111_COIL",
    "SP_CNST_7112_2HOLES",
    "SP_CNST_7112_3HOLES",
    "SP_CNST_7112_4HOLES",
    "SP_CNST_7112_COIL",
    "SP_CNST_7113_2HOLES",
    "SP_CNST_7113_3HOLES",
    "SP_CNST_7113_4HOLES",
    "SP_CNST_7113_COIL",
    "SP_CNST_7181_NONE",
    "SP_CNST_7181_TOP",
    "SP_CNST_7181_LARGESTACK",
    "SP_CNST_7181_FACEUP",
    "SP_CNST_7181_FACEDOWN",
    "SP_CNST_7181_HCSTACK",
    "SP_CNST_7181_MAILBIN",
    "SP_CNST_7183_NONE",
    "SP_CNST_7183_TOP",
    "SP_CNST_7183_LARGESTACK",
    "SP_CNST_7183_FACEUP",
    "SP_CNST_7183_FACEDOWN",
    "SP_CNST_7183_HCSTACK",
    "SP_CNST_7183_MAILBIN",
    "SP_CNST_7185_NONE",
    "SP_CNST_7185_TOP",
    "SP_CNST_7185_LARGESTACK",
    "SP_CNST_7185_FACEUP",
    "SP_CNST_7185_FACEDOWN",
    "SP_CNST_7185_HCSTACK",
    "SP_CNST_7185_MAILBIN",
    "SP_CNST_7915",
    "SP_CNST_SC16251",
    "SP_CNST_7965_7966_7967_7968_INDEX1_2",
    "SP_CNST_7965_7966_7967_7968_OHPSHEET",
    "SP_CNST_7965_7966_7967_7968_EXCEPTTHICKTYPE",
    "SP_CNST_6624_6644_6681_THIN_PAPER",
    "SP_CNST_PaperType_CannotInvert",
    "SP_CNST_PaperType_PrePrinted",
    "SP_CNST_PaperSize_CannotInvert",
    "SP_CNST_PaperType_LimitationWhen_CoilPunch_And_OutputOptionIsAuto",
    "SP_CNST_8904",
    "SP_CNST_8905",
    "SP_CNST_8906",
    "SP_CNST_8975",
    "SP_CNST_8980",
    "SP_CNST_9008",
    "SP_CNST_9040",
};
// Macros of the rows.
constexpr char kPunchType[] = "@CM_PaperType_CanSelectWhen_Punch";
// Used by the step 16 rows 8904, 8905 and 8906, which cover the same three groups as the
// kPunchType rows 6624, 6644 and 6681.
constexpr char kCoilPunchType[] = "@CM_PaperType_CanSelectWhen_CoilPunch";
constexpr char kStapleType[] = "@CM_PaperType_CanSelectWhen_Staple";
constexpr char kDuplexType[] = "@CM_PaperType_CanSelectWhen_Duplex";
// No row names this list: the ZFold case in Breaks uses it directly, so a change here affects
// every ZFold row at once.
constexpr char kZFoldHalfSheetType[] = "@CM_PaperType_CanSelectWhen_ZFoldHalfSheet";
// The punch lists come in pairs for the two feed directions. A row with one list asks about that
// direction alone; a SizeInNeither row takes both and is broken only by a size that neither
// accepts. For an insert off the inserter, a size listed in kLef2 but not in kSef2 breaks
// 6648_2HOLES and leaves 6646_2HOLES and 6651_2HOLES unbroken.
constexpr char kLef2[] = "@CM_PaperSize_CanSelectWhen_LEF_PunchHole2";
constexpr char kLef3[] = "@CM_PaperSize_CanSelectWhen_LEF_PunchHole3";
constexpr char kLef4[] = "@CM_PaperSize_CanSelectWhen_LEF_PunchHole4";
constexpr char kLefCoil[] = "@CM_PaperSize_CanSelectWhen_LEF_PunchHole_Coil";
constexpr char kSef2[] = "@CM_PaperSize_CanSelectWhen_SEF_PunchHole2";
constexpr char kSef3[] = "@CM_PaperSize_CanSelectWhen_SEF_PunchHole3";
constexpr char kSef4[] = "@CM_PaperSize_CanSelectWhen_SEF_PunchHole4";
constexpr char kSefCoil[] = "@CM_PaperSize_CanSelectWhen_SEF_PunchHole_Coil";
// Lists of named sizes. The rows pair them with the kCustom macro of the same staple count,
// because a custom size has to be measured instead of looked up by name.
constexpr char kFixedLef1[] = "@CM_PaperSize_Fixed_CanSelectWhen_LEF_Staple1";
constexpr char kFixedSef1[] = "@CM_PaperSize_Fixed_CanSelectWhen_SEF_Staple1";
constexpr char kFixedLef2[] = "@CM_PaperSize_Fixed_CanSelectWhen_LEF_Staple2";
constexpr char kFixedSef2[] = "@CM_PaperSize_Fixed_CanSelectWhen_SEF_Staple2";
constexpr char kFixedLef4[] = "@CM_PaperSize_Fixed_CanSelectWhen_LEF_Staple4";
constexpr char kFixedSef4[] = "@CM_PaperSize_Fixed_CanSelectWhen_SEF_Staple4";
// These and kCustomInvert are not in kSPMacroTable, so the context holds no list for them. They
// work only as the argument of CheckCustomSizeRange, which reads their result text; given to a
// list test they would answer false for every size.
constexpr char kCustom1[] = "@CM_PaperSize_Custom_CanSelectWhen_Staple1";
constexpr char kCustom2[] = "@CM_PaperSize_Custom_CanSelectWhen_Staple2";
constexpr char kCustom4[] = "@CM_PaperSize_Custom_CanSelectWhen_Staple4";
// Its sense is the reverse of the list in the same row: a named size breaks the rule by being
// listed, a custom size by lying outside this macro's limits or by meeting both of its bounds.
constexpr char kCustomInvert[] = "@CM_PaperSize_Custom_CanInvert";
// The rows with these two lists use SizeNotListed, so a custom size is not measured for them; it
// keeps the rule only if "SpecifySize" itself is in the list.
constexpr char kLefRear[] = "@CM_PaperSize_Can_LEF_Rear_Staple";
constexpr char kSefRear[] = "@CM_PaperSize_Can_SEF_Rear_Staple";
constexpr char kLefRearOnlySef[] = "@CM_PaperSize_Can_LEF_Rear_Staple_And_Only_SEF";
constexpr char kSefRearOnlyLef[] = "@CM_PaperSize_Can_SEF_Rear_Staple_And_Only_LEF";
constexpr char kTriFoldSize[] = "@CM_PaperSize_CanSelectWhen_FoldingType_CTriFold";
constexpr char kBiFoldSize[] = "@CM_PaperSize_CanSelectWhen_FoldingType_BiFold";
constexpr char kTriFoldType[] = "@CM_PaperType_CanSelectWhen_FoldingType_CTriFold";
constexpr char kBiFoldType[] = "@CM_PaperType_CanSelectWhen_FoldingType_BiFold";
constexpr char kFoldStapleType[] = "@CM_PaperType_CanSelectWhen_FoldingType_FoldAndStaple";
constexpr char kBookletSize[] = "@CM_PaperSize_CanSelectWhen_BookletFinishing";
// The six size lists serve the families 6652, 6689 and 6724, and the matching type lists serve
// 6654, 6691 and 6726. Within a family each output method has its own setting, so one element may
// break several: a size absent from kTopSize and kMailBinSize sets both the TOP and the MAILBIN
// setting.
constexpr char kFaceUpSize[] = "@CM_PaperSize_CanOutput_OutputMethod_FaceUp";
constexpr char kTopSize[] = "@CM_PaperSize_CanOutput_OutputMethod_Top";
constexpr char kLargeStackSize[] = "@CM_PaperSize_CanOutput_OutputMethod_LargeStack";
constexpr char kHCStackSize[] = "@CM_PaperSize_CanOutput_OutputMethod_HCStack";
constexpr char kFaceDownSize[] = "@CM_PaperSize_CanOutput_OutputMethod_FaceDown";
constexpr char kMailBinSize[] = "@CM_PaperSize_CanOutput_OutputMethod_MailBin";
constexpr char kFaceUpType[] = "@CM_PaperType_CanOutput_OutputMethod_FaceUp";
constexpr char kTopType[] = "@CM_PaperType_CanOutput_OutputMethod_Top";
constexpr char kLargeStackType[] = "@CM_PaperType_CanOutput_OutputMethod_LargeStack";
constexpr char kHCStackType[] = "@CM_PaperType_CanOutput_OutputMethod_HCStack";
constexpr char kFaceDownType[] = "@CM_PaperType_CanOutput_OutputMethod_FaceDown";
constexpr char kMailBinType[] = "@CM_PaperType_CanOutput_OutputMethod_MailBin";
// Unlike the other output methods this one has no size list. It stands in the ZFold rows for NONE,
// HCSTACK and MAILBIN.
constexpr char kNoneType[] = "@CM_PaperType_CanOutput_OutputMethod_None";

// The settings the group writers write after their own.
constexpr const char* kWith6589[] = {"SP_CNST_6586", "SP_CNST_6595", "SP_CNST_6598",
                                     "SP_CNST_6601", "SP_CNST_6604", "SP_CNST_7019"};
// These follow SP_CNST_6551 without being read first. Any cover sets them, since that row's test
// is Always; once 6551 reads "True", later covers skip the row and none of the four is written
// again through it.
constexpr const char* kWith6551[] = {"SP_CNST_6548", "SP_CNST_6553", "SP_CNST_7017"};
constexpr const char* kWith6614[] = {"SP_CNST_6615", "SP_CNST_6616"};
constexpr const char* kWith6558[] = {"SP_CNST_6566", "SP_CNST_6569", "SP_CNST_6574",
                                     "SP_CNST_6577", "SP_CNST_6580", "SP_CNST_6972"};
// 6852 carries the same answer as 6851: both turn "True" when an element's size is in neither the
// small nor the big list.
constexpr const char* kWith6851[] = {"SP_CNST_6852"};
// What the shared "SP_CNST_6618_" checker writes beside the row's own id.
constexpr const char* kWith6618[] = {"SP_CNST_6618_COVER", "SP_CNST_6618_PAPERTYPE"};

using G = SPGroup;
using T = SPTest;

// The rules, in the order they run for each element.
const SPRuleRow kSPRuleTable[] = {
    // 1: cover punching, any printing option.
    {.step = 1, .id = "SP_CNST_6624", .group = G::CoversOffInserter, .test = T::TypeNotListed, .a = kPunchType},
    // 2: blank covers punched in either feed direction.
    {.step = 2,
     .id = "SP_CNST_6700_2HOLES",
     .group = G::BlankCoversOffInserter,
     .test = T::SizeInNeither,
     .a = kLef2,
     .b = kSef2},
    {.step = 2,
     .id = "SP_CNST_6700_3HOLES",
     .group = G::BlankCoversOffInserter,
     .test = T::SizeInNeither,
     .a = kLef3,
     .b = kSef3},
    {.step = 2,
     .id = "SP_CNST_6700_4HOLES",
     .group = G::BlankCoversOffInserter,
     .test = T::SizeInNeither,
     .a = kLef4,
     .b = kSef4},
    {.step = 2,
     .id = "SP_CNST_6700_COIL",
     .group = G::BlankCoversOffInserter,
     .test = T::SizeInNeither,
     .a = kLefCoil,
     .b = kSefCoil},
    // 3, 4: insert stapling.
    {.step = 3, .id = "SP_CNST_6623", .group = G::Inserts, .test = T::TypeNotListed, .a = kStapleType},
    {.step = 4,
     .id = "SP_CNST_6621",
     .group = G::Inserts,
     .test = T::EitherFeed,
     .a = kFixedLef2,
     .b = kFixedSef2,
     .c = kCustom2},
    {.step = 4,
     .id = "SP_CNST_6629",
     .group = G::Inserts,
     .test = T::EitherFeed,
     .a = kFixedLef1,
     .b = kFixedSef1,
     .c = kCustom1},
    {.step = 4,
     .id = "SP_CNST_6634",
     .group = G::Inserts,
     .test = T::EitherFeed,
     .a = kFixedLef4,
     .b = kFixedSef4,
     .c = kCustom4},
    {.step = 4, .id = "SP_CNST_6627", .group = G::Inserts, .test = T::FixedOrCustom, .a = kFixedLef2, .b = kCustom2},
    {.step = 4, .id = "SP_CNST_6628", .group = G::Inserts, .test = T::FixedOrCustom, .a = kFixedSef2, .b = kCustom2},
    {.step = 4, .id = "SP_CNST_6630", .group = G::Inserts, .test = T::SizeNotListed, .a = kLefRear},
    {.step = 4, .id = "SP_CNST_6631", .group = G::Inserts, .test = T::SizeNotListed, .a = kSefRear},
    {.step = 4, .id = "SP_CNST_6632", .group = G::Inserts, .test = T::FixedOrCustom, .a = kFixedLef4, .b = kCustom4},
    {.step = 4, .id = "SP_CNST_6633", .group = G::Inserts, .test = T::FixedOrCustom, .a = kFixedSef4, .b = kCustom4},
    // 5: insert punching; the one-direction rules copy their value when they were tested.
    {.step = 5, .id = "SP_CNST_6644", .group = G::InsertsOffInserter, .test = T::TypeNotListed, .a = kPunchType},
    {.step = 5,
     .id = "SP_CNST_6646_2HOLES",
     .group = G::InsertsOffInserter,
     .test = T::SizeNotListed,
     .a = kLef2,
     .copy = SPCopy::InBranch,
     .copyTo = "SP_CNST_7110_2HOLES"},
    {.step = 5,
     .id = "SP_CNST_6646_3HOLES",
     .group = G::InsertsOffInserter,
     .test = T::SizeNotListed,
     .a = kLef3,
     .copy = SPCopy::InBranch,
     .copyTo = "SP_CNST_7110_3HOLES"},
    {.step = 5,
     .id = "SP_CNST_6646_4HOLES",
     .group = G::InsertsOffInserter,
     .test = T::SizeNotListed,
     .a = kLef4,
     .copy = SPCopy::InBranch,
     .copyTo = "SP_CNST_7110_4HOLES"},
    {.step = 5,
     .id = "SP_CNST_6646_COIL",
     .group = G::InsertsOffInserter,
     .test = T::SizeNotListed,
     .a = kLefCoil,
     .copy = SPCopy::InBranch,
     .copyTo = "SP_CNST_7110_COIL"},
    {.step = 5,
     .id = "SP_CNST_6648_2HOLES",
     .group = G::InsertsOffInserter,
     .test = T::SizeNotListed,
     .a = kSef2,
     .copy = SPCopy::InBranch,
     .copyTo = "SP_CNST_7111_2HOLES"},
    {.step = 5,
     .id = "SP_CNST_6648_3HOLES",
     .group = G::InsertsOffInserter,
     .test = T::SizeNotListed,
     .a = kSef3,
     .copy = SPCopy::InBranch,
     .copyTo = "SP_CNST_7111_3HOLES"},
    {.step = 5,
     .id = "SP_CNST_6648_4HOLES",
     .group = G::InsertsOffInserter,
     .test = T::SizeNotListed,
     .a = kSef4,
     .copy = SPCopy::InBranch,
     .copyTo = "SP_CNST_7111_4HOLES"},
    {.step = 5,
     .id = "SP_CNST_6648_COIL",
     .group = G::InsertsOffInserter,
     .test = T::SizeNotListed,
     .a = kSefCoil,
     .copy = SPCopy::InBranch,
     .copyTo = "SP_CNST_7111_COIL"},
    {.step = 5, .id = "SP_CNST_6651_2HOLES", .group = G::Inserts, .test = T::SizeInNeither, .a = kLef2, .b = kSef2},
    {.step = 5, .id = "SP_CNST_6651_3HOLES", .group = G::Inserts, .test = T::SizeInNeither, .a = kLef3, .b = kSef3},
    {.step = 5, .id = "SP_CNST_6651_4HOLES", .group = G::Inserts, .test = T::SizeInNeither, .a = kLef4, .b = kSef4},
    {.step = 5,
     .id = "SP_CNST_6651_COIL",
     .group = G::Inserts,
     .test = T::SizeInNeither,
     .a = kLefCoil,
     .b = kSefCoil},
    // 6: the tray-8 inserter, and which kinds of special pages the list holds.
    {.step = 6, .id = "SP_CNST_6868", .group = G::FromInserter, .test = T::InserterShown},
    {.step = 6, .id = "SP_CNST_6589", .group = G::Exceptions, .test = T::Always, .also = kWith6589},
    {.step = 6, .id = "SP_CNST_6551", .group = G::Covers, .test = T::Always, .also = kWith6551},
    // 7: cover options and duplex, inserts.
    {.step = 7,
     .id = "SP_CNST_6614",
     .group = G::Covers,
     .test = T::CoverOptionIsNot,
     .a = "Both",
     .also = kWith6614},
    {.step = 7,
     .id = "SP_CNST_6618_OPTION",
     .group = G::Covers,
     .test = T::Always,
     .a = kDuplexType,
     .also = kWith6618,
     .own = CheckCoverDuplexRules},
    {.step = 7, .id = "SP_CNST_6558", .group = G::Inserts, .test = T::Always, .also = kWith6558},
    // 8: folding: Z and three-fold share the C-fold lists; the multi-sheet two-fold takes the fold-and-staple type
    // list and the two-fold size list. The blank covers here include those from the inserter.
    {.step = 8, .id = "SP_CNST_6657_Z_FOLD", .group = G::Inserts, .test = T::SizeNotListed, .a = kTriFoldSize},
    {.step = 8, .id = "SP_CNST_6657_THREE_FOLD", .group = G::Inserts, .test = T::SizeNotListed, .a = kTriFoldSize},
    {.step = 8, .id = "SP_CNST_6657_TWO_FOLD", .group = G::Inserts, .test = T::SizeNotListed, .a = kBiFoldSize},
    {.step = 8, .id = "SP_CNST_6657_TWO_FOLD_MULTI", .group = G::Inserts, .test = T::SizeNotListed, .a = kBiFoldSize},
    {.step = 8, .id = "SP_CNST_6659_Z_FOLD", .group = G::Inserts, .test = T::TypeNotListed, .a = kTriFoldType},
    {.step = 8, .id = "SP_CNST_6659_THREE_FOLD", .group = G::Inserts, .test = T::TypeNotListed, .a = kTriFoldType},
    {.step = 8, .id = "SP_CNST_6659_TWO_FOLD", .group = G::Inserts, .test = T::TypeNotListed, .a = kBiFoldType},
    {.step = 8,
     .id = "SP_CNST_6659_TWO_FOLD_MULTI",
     .group = G::Inserts,
     .test = T::TypeNotListed,
     .a = kFoldStapleType},
    {.step = 8, .id = "SP_CNST_6693_Z_FOLD", .group = G::Exceptions, .test = T::SizeNotListed, .a = kTriFoldSize},
    {.step = 8, .id = "SP_CNST_6693_THREE_FOLD", .group = G::Exceptions, .test = T::SizeNotListed, .a = kTriFoldSize},
    {.step = 8, .id = "SP_CNST_6693_TWO_FOLD", .group = G::Exceptions, .test = T::SizeNotListed, .a = kBiFoldSize},
    {.step = 8,
     .id = "SP_CNST_6693_TWO_FOLD_MULTI",
     .group = G::Exceptions,
     .test = T::SizeNotListed,
     .a = kBiFoldSize},
    {.step = 8, .id = "SP_CNST_6695_Z_FOLD", .group = G::Exceptions, .test = T::TypeNotListed, .a = kTriFoldType},
    {.step = 8, .id = "SP_CNST_6695_THREE_FOLD", .group = G::Exceptions, .test = T::TypeNotListed, .a = kTriFoldType},
    {.step = 8, .id = "SP_CNST_6695_TWO_FOLD", .group = G::Exceptions, .test = T::TypeNotListed, .a = kBiFoldType},
    {.step = 8,
     .id = "SP_CNST_6695_TWO_FOLD_MULTI",
     .group = G::Exceptions,
     .test = T::TypeNotListed,
     .a = kFoldStapleType},
    {.step = 8, .id = "SP_CNST_6729_Z_FOLD", .group = G::BlankCovers, .test = T::SizeNotListed, .a = kTriFoldSize},
    {.step = 8,
     .id = "SP_CNST_6729_THREE_FOLD",
     .group = G::BlankCovers,
     .test = T::SizeNotListed,
     .a = kTriFoldSize},
    {.step = 8, .id = "SP_CNST_6729_TWO_FOLD", .group = G::BlankCovers, .test = T::SizeNotListed, .a = kBiFoldSize},
    {.step = 8,
     .id = "SP_CNST_6729_TWO_FOLD_MULTI",
     .group = G::BlankCovers,
     .test = T::SizeNotListed,
     .a = kBiFoldSize},
    {.step = 8, .id = "SP_CNST_6731_Z_FOLD", .group = G::Covers, .test = T::TypeNotListed, .a = kTriFoldType},
    {.step = 8, .id = "SP_CNST_6731_THREE_FOLD", .group = G::Covers, .test = T::TypeNotListed, .a = kTriFoldType},
    {.step = 8, .id = "SP_CNST_6731_TWO_FOLD", .group = G::Covers, .test = T::TypeNotListed, .a = kBiFoldType},
    {.step = 8,
     .id = "SP_CNST_6731_TWO_FOLD_MULTI",
     .group = G::Covers,
     .test = T::TypeNotListed,
     .a = kFoldStapleType},
    // 9: staple and punch paper of exceptions and covers, staple sizes of exceptions; 6663, 6666 and 6668 look at
    // every element without reading their settings.
    {.step = 9, .id = "SP_CNST_6664", .group = G::Exceptions, .test = T::TypeNotListed, .a = kStapleType},
    {.step = 9, .id = "SP_CNST_6681", .group = G::Exceptions, .test = T::TypeNotListed, .a = kPunchType},
    {.step = 9, .id = "SP_CNST_6704", .group = G::Covers, .test = T::TypeNotListed, .a = kStapleType},
    {.step = 9, .id = "SP_CNST_6661", .group = G::Exceptions, .test = T::SizeNotListed, .a = kSefRear},
    {.step = 9,
     .id = "SP_CNST_6662",
     .group = G::Exceptions,
     .test = T::FixedOrCustom,
     .a = kFixedSef2,
     .b = kCustom2},
    {.step = 9,
     .id = "SP_CNST_6663",
     .group = G::Every,
     .test = T::EitherFeed,
     .a = kFixedLef1,
     .b = kFixedSef1,
     .c = kCustom1,
     .read = SPRead::Never},
    {.step = 9, .id = "SP_CNST_6665", .group = G::Exceptions, .test = T::SizeNotListed, .a = kLefRear},
    {.step = 9,
     .id = "SP_CNST_6666",
     .group = G::Every,
     .test = T::EitherFeed,
     .a = kFixedLef2,
     .b = kFixedSef2,
     .c = kCustom2,
     .read = SPRead::Never},
    {.step = 9,
     .id = "SP_CNST_6667",
     .group = G::Exceptions,
     .test = T::FixedOrCustom,
     .a = kFixedLef2,
     .b = kCustom2},
    {.step = 9,
     .id = "SP_CNST_6668",
     .group = G::Every,
     .test = T::EitherFeed,
     .a = kFixedLef4,
     .b = kFixedSef4,
     .c = kCustom4,
     .read = SPRead::Never},
    {.step = 9,
     .id = "SP_CNST_6669",
     .group = G::Exceptions,
     .test = T::FixedOrCustom,
     .a = kFixedLef4,
     .b = kCustom4},
    {.step = 9,
     .id = "SP_CNST_6670",
     .group = G::Exceptions,
     .test = T::FixedOrCustom,
     .a = kFixedSef4,
     .b = kCustom4},
    // 10: exception punching in one feed direction, each copied when it was tested; then in neither direction.
    {.step = 10,
     .id = "SP_CNST_6683_2HOLES",
     .group = G::Exceptions,
     .test = T::SizeNotListed,
     .a = kLef2,
     .copy = SPCopy::InBranch,
     .copyTo = "SP_CNST_7112_2HOLES"},
    {.step = 10,
     .id = "SP_CNST_6683_3HOLES",
     .group = G::Exceptions,
     .test = T::SizeNotListed,
     .a = kLef3,
     .copy = SPCopy::InBranch,
     .copyTo = "SP_CNST_7112_3HOLES"},
    {.step = 10,
     .id = "SP_CNST_6683_4HOLES",
     .group = G::Exceptions,
     .test = T::SizeNotListed,
     .a = kLef4,
     .copy = SPCopy::InBranch,
     .copyTo = "SP_CNST_7112_4HOLES"},
    {.step = 10,
     .id = "SP_CNST_6683_COIL",
     .group = G::Exceptions,
     .test = T::SizeNotListed,
     .a = kLefCoil,
     .copy = SPCopy::InBranch,
     .copyTo = "SP_CNST_7112_COIL"},
    {.step = 10,
     .id = "SP_CNST_6685_2HOLES",
     .group = G::Exceptions,
     .test = T::SizeNotListed,
     .a = kSef2,
     .copy = SPCopy::InBranch,
     .copyTo = "SP_CNST_7113_2HOLES"},
    {.step = 10,
     .id = "SP_CNST_6685_3HOLES",
     .group = G::Exceptions,
     .test = T::SizeNotListed,
     .a = kSef3,
     .copy = SPCopy::InBranch,
     .copyTo = "SP_CNST_7113_3HOLES"},
    {.step = 10,
     .id = "SP_CNST_6685_4HOLES",
     .group = G::Exceptions,
     .test = T::SizeNotListed,
     .a = kSef4,
     .copy = SPCopy::InBranch,
     .copyTo = "SP_CNST_7113_4HOLES"},
    {.step = 10,
     .id = "SP_CNST_6685_COIL",
     .group = G::Exceptions,
     .test = T::SizeNotListed,
     .a = kSefCoil,
     .copy = SPCopy::InBranch,
     .copyTo = "SP_CNST_7113_COIL"},
    {.step = 10,
     .id = "SP_CNST_6688_2HOLES",
     .group = G::Exceptions,
     .test = T::SizeInNeither,
     .a = kLef2,
     .b = kSef2},
    {.step = 10,
     .id = "SP_CNST_6688_3HOLES",
     .group = G::Exceptions,
     .test = T::SizeInNeither,
     .a = kLef3,
     .b = kSef3},
    {.step = 10,
     .id = "SP_CNST_6688_4HOLES",
     .group = G::Exceptions,
     .test = T::SizeInNeither,
     .a = kLef4,
     .b = kSef4},
    {.step = 10,
     .id = "SP_CNST_6688_COIL",
     .group = G::Exceptions,
     .test = T::SizeInNeither,
     .a = kLefCoil,
     .b = kSefCoil},
    // 11: cover stapling.
    {.step = 11,
     .id = "SP_CNST_6701",
     .group = G::BlankCoversOffInserter,
     .test = T::SizeNotListed,
     .a = kSefRearOnlyLef},
    {.step = 11,
     .id = "SP_CNST_6702",
     .group = G::BlankCoversOffInserter,
     .test = T::FixedOrCustom,
     .a = kFixedSef2,
     .b = kCustom2},
    {.step = 11,
     .id = "SP_CNST_6703",
     .group = G::Covers,
     .test = T::EitherFeed,
     .a = kFixedLef1,
     .b = kFixedSef1,
     .c = kCustom1},
    {.step = 11,
     .id = "SP_CNST_6705",
     .group = G::BlankCoversOffInserter,
     .test = T::SizeNotListed,
     .a = kLefRearOnlySef},
    {.step = 11,
     .id = "SP_CNST_6706",
     .group = G::Covers,
     .test = T::EitherFeed,
     .a = kFixedLef2,
     .b = kFixedSef2,
     .c = kCustom2},
    {.step = 11,
     .id = "SP_CNST_6707",
     .group = G::BlankCoversOffInserter,
     .test = T::FixedOrCustom,
     .a = kFixedLef2,
     .b = kCustom2},
    {.step = 11,
     .id = "SP_CNST_6708",
     .group = G::Covers,
     .test = T::EitherFeed,
     .a = kFixedLef4,
     .b = kFixedSef4,
     .c = kCustom4},
    {.step = 11,
     .id = "SP_CNST_6709",
     .group = G::BlankCoversOffInserter,
     .test = T::FixedOrCustom,
     .a = kFixedLef4,
     .b = kCustom4},
    {.step = 11,
     .id = "SP_CNST_6710",
     .group = G::BlankCoversOffInserter,
     .test = T::FixedOrCustom,
     .a = kFixedSef4,
     .b = kCustom4},
    // 12: two-fold blank covers off the inserter; the output methods, each family reading every method's setting
    // for each element of its group.
    {.step = 12,
     .id = "SP_CNST_6721",
     .group = G::BlankCoversOffInserter,
     .test = T::SizeNotListed,
     .a = kBiFoldSize},
    {.step = 12, .id = "SP_CNST_6652_FACEUP", .group = G::Inserts, .test = T::SizeNotListed, .a = kFaceUpSize},
    {.step = 12, .id = "SP_CNST_6652_TOP", .group = G::Inserts, .test = T::SizeNotListed, .a = kTopSize},
    {.step = 12,
     .id = "SP_CNST_6652_LARGESTACK",
     .group = G::Inserts,
     .test = T::SizeNotListed,
     .a = kLargeStackSize},
    {.step = 12, .id = "SP_CNST_6652_HCSTACK", .group = G::Inserts, .test = T::SizeNotListed, .a = kHCStackSize},
    {.step = 12, .id = "SP_CNST_6652_FACEDOWN", .group = G::Inserts, .test = T::SizeNotListed, .a = kFaceDownSize},
    {.step = 12, .id = "SP_CNST_6652_MAILBIN", .group = G::Inserts, .test = T::SizeNotListed, .a = kMailBinSize},
    {.step = 12, .id = "SP_CNST_6654_FACEUP", .group = G::Inserts, .test = T::TypeNotListed, .a = kFaceUpType},
    {.step = 12, .id = "SP_CNST_6654_TOP", .group = G::Inserts, .test = T::TypeNotListed, .a = kTopType},
    {.step = 12,
     .id = "SP_CNST_6654_LARGESTACK",
     .group = G::Inserts,
     .test = T::TypeNotListed,
     .a = kLargeStackType},
    {.step = 12, .id = "SP_CNST_6654_HCSTACK", .group = G::Inserts, .test = T::TypeNotListed, .a = kHCStackType},
    {.step = 12, .id = "SP_CNST_6654_FACEDOWN", .group = G::Inserts, .test = T::TypeNotListed, .a = kFaceDownType},
    {.step = 12, .id = "SP_CNST_6654_MAILBIN", .group = G::Inserts, .test = T::TypeNotListed, .a = kMailBinType},
    {.step = 12, .id = "SP_CNST_6689_FACEUP", .group = G::Exceptions, .test = T::SizeNotListed, .a = kFaceUpSize},
    {.step = 12, .id = "SP_CNST_6689_TOP", .group = G::Exceptions, .test = T::SizeNotListed, .a = kTopSize},
    {.step = 12,
     .id = "SP_CNST_6689_LARGESTACK",
     .group = G::Exceptions,
     .test = T::SizeNotListed,
     .a = kLargeStackSize},
    {.step = 12, .id = "SP_CNST_6689_HCSTACK", .group = G::Exceptions, .test = T::SizeNotListed, .a = kHCStackSize},
    {.step = 12, .id = "SP_CNST_6689_FACEDOWN", .group = G::Exceptions, .test = T::SizeNotListed, .a = kFaceDownSize},
    {.step = 12, .id = "SP_CNST_6689_MAILBIN", .group = G::Exceptions, .test = T::SizeNotListed, .a = kMailBinSize},
    {.step = 12, .id = "SP_CNST_6691_FACEUP", .group = G::Exceptions, .test = T::TypeNotListed, .a = kFaceUpType},
    {.step = 12, .id = "SP_CNST_6691_TOP", .group = G::Exceptions, .test = T::TypeNotListed, .a = kTopType},
    {.step = 12,
     .id = "SP_CNST_6691_LARGESTACK",
     .group = G::Exceptions,
     .test = T::TypeNotListed,
     .a = kLargeStackType},
    {.step = 12, .id = "SP_CNST_6691_HCSTACK", .group = G::Exceptions, .test = T::TypeNotListed, .a = kHCStackType},
    {.step = 12, .id = "SP_CNST_6691_FACEDOWN", .group = G::Exceptions, .test = T::TypeNotListed, .a = kFaceDownType},
    {.step = 12, .id = "SP_CNST_6691_MAILBIN", .group = G::Exceptions, .test = T::TypeNotListed, .a = kMailBinType},
    {.step = 12,
     .id = "SP_CNST_6724_FACEUP",
     .group = G::BlankCoversOffInserter,
     .test = T::SizeNotListed,
     .a = kFaceUpSize},
    {.step = 12,
     .id = "SP_CNST_6724_TOP",
     .group = G::BlankCoversOffInserter,
     .test = T::SizeNotListed,
     .a = kTopSize},
    {.step = 12,
     .id = "SP_CNST_6724_LARGESTACK",
     .group = G::BlankCoversOffInserter,
     .test = T::SizeNotListed,
     .a = kLargeStackSize},
    {.step = 12,
     .id = "SP_CNST_6724_HCSTACK",
     .group = G::BlankCoversOffInserter,
     .test = T::SizeNotListed,
     .a = kHCStackSize},
    {.step = 12,
     .id = "SP_CNST_6724_FACEDOWN",
     .group = G::BlankCoversOffInserter,
     .test = T::SizeNotListed,
     .a = kFaceDownSize},
    {.step = 12,
     .id = "SP_CNST_6724_MAILBIN",
     .group = G::BlankCoversOffInserter,
     .test = T::SizeNotListed,
     .a = kMailBinSize},
    {.step = 12, .id = "SP_CNST_6726_FACEUP", .group = G::Covers, .test = T::TypeNotListed, .a = kFaceUpType},
    {.step = 12, .id = "SP_CNST_6726_TOP", .group = G::Covers, .test = T::TypeNotListed, .a = kTopType},
    {.step = 12, .id = "SP_CNST_6726_LARGESTACK", .group = G::Covers, .test = T::TypeNotListed, .a = kLargeStackType},
    {.step = 12, .id = "SP_CNST_6726_HCSTACK", .group = G::Covers, .test = T::TypeNotListed, .a = kHCStackType},
    {.step = 12, .id = "SP_CNST_6726_FACEDOWN", .group = G::Covers, .test = T::TypeNotListed, .a = kFaceDownType},
    {.step = 12, .id = "SP_CNST_6726_MAILBIN", .group = G::Covers, .test = T::TypeNotListed, .a = kMailBinType},
    // sizes the model marks as small or big.
    {.step = 12,
     .id = "SP_CNST_6851",
     .group = G::Every,
     .test = T::SizeInNeither,
     .a = "@CM_PaperSize_Small",
     .b = "@CM_PaperSize_Big",
     .also = kWith6851},
    // 13: blank cover punching in one feed direction; the copy follows its rule after every element.
    {.step = 13,
     .id = "SP_CNST_6626_2HOLES",
     .group = G::BlankCoversOffInserter,
     .test = T::SizeNotListed,
     .a = kLef2,
     .copy = SPCopy::AfterElement,
     .copyTo = "SP_CNST_7108_2HOLES"},
    {.step = 13,
     .id = "SP_CNST_6626_3HOLES",
     .group = G::BlankCoversOffInserter,
     .test = T::SizeNotListed,
     .a = kLef3,
     .copy = SPCopy::AfterElement,
     .copyTo = "SP_CNST_7108_3HOLES"},
    {.step = 13,
     .id = "SP_CNST_6626_4HOLES",
     .group = G::BlankCoversOffInserter,
     .test = T::SizeNotListed,
     .a = kLef4,
     .copy = SPCopy::AfterElement,
     .copyTo = "SP_CNST_7108_4HOLES"},
    {.step = 13,
     .id = "SP_CNST_6626_COIL",
     .group = G::BlankCoversOffInserter,
     .test = T::SizeNotListed,
     .a = kLefCoil,
     .copy = SPCopy::AfterElement,
     .copyTo = "SP_CNST_7108_COIL"},
    {.step = 13,
     .id = "SP_CNST_6697_2HOLES",
     .group = G::BlankCoversOffInserter,
     .test = T::SizeNotListed,
     .a = kSef2,
     .copy = SPCopy::AfterElement,
     .copyTo = "SP_CNST_7109_2HOLES"},
    {.step = 13,
     .id = "SP_CNST_6697_3HOLES",
     .group = G::BlankCoversOffInserter,
     .test = T::SizeNotListed,
     .a = kSef3,
     .copy = SPCopy::AfterElement,
     .copyTo = "SP_CNST_7109_3HOLES"},
    {.step = 13,
     .id = "SP_CNST_6697_4HOLES",
     .group = G::BlankCoversOffInserter,
     .test = T::SizeNotListed,
     .a = kSef4,
     .copy = SPCopy::AfterElement,
     .copyTo = "SP_CNST_7109_4HOLES"},
    {.step = 13,
     .id = "SP_CNST_6697_COIL",
     .group = G::BlankCoversOffInserter,
     .test = T::SizeNotListed,
     .a = kSefCoil,
     .copy = SPCopy::AfterElement,
     .copyTo = "SP_CNST_7109_COIL"},
    // 14: fold-and-staple and booklet of exceptions, staple sizes of exceptions and of blank covers off the
    // inserter, fold-and-staple and booklet of inserts.
    {.step = 14, .id = "SP_CNST_7085", .group = G::Exceptions, .test = T::TypeNotListed, .a = kFoldStapleType},
    {.step = 14, .id = "SP_CNST_7087", .group = G::Exceptions, .test = T::SizeNotListed, .a = kBookletSize},
    {.step = 14,
     .id = "SP_CNST_7102",
     .group = G::Exceptions,
     .test = T::FixedOrCustom,
     .a = kFixedLef2,
     .b = kCustom2},
    {.step = 14,
     .id = "SP_CNST_7103",
     .group = G::Exceptions,
     .test = T::FixedOrCustom,
     .a = kFixedSef2,
     .b = kCustom2},
    {.step = 14, .id = "SP_CNST_7104", .group = G::Exceptions, .test = T::SizeNotListed, .a = kLefRear},
    {.step = 14, .id = "SP_CNST_7105", .group = G::Exceptions, .test = T::SizeNotListed, .a = kSefRear},
    {.step = 14,
     .id = "SP_CNST_7106",
     .group = G::Exceptions,
     .test = T::FixedOrCustom,
     .a = kFixedLef4,
     .b = kCustom4},
    {.step = 14,
     .id = "SP_CNST_7107",
     .group = G::Exceptions,
     .test = T::FixedOrCustom,
     .a = kFixedSef4,
     .b = kCustom4},
    {.step = 14, .id = "SP_CNST_7079", .group = G::Covers, .test = T::TypeNotListed, .a = kFoldStapleType},
    {.step = 14,
     .id = "SP_CNST_7090",
     .group = G::BlankCoversOffInserter,
     .test = T::FixedOrCustom,
     .a = kFixedLef2,
     .b = kCustom2},
    {.step = 14,
     .id = "SP_CNST_7091",
     .group = G::BlankCoversOffInserter,
     .test = T::FixedOrCustom,
     .a = kFixedSef2,
     .b = kCustom2},
    {.step = 14, .id = "SP_CNST_7092", .group = G::BlankCoversOffInserter, .test = T::SizeNotListed, .a = kLefRear},
    {.step = 14, .id = "SP_CNST_7093", .group = G::BlankCoversOffInserter, .test = T::SizeNotListed, .a = kSefRear},
    {.step = 14,
     .id = "SP_CNST_7094",
     .group = G::BlankCoversOffInserter,
     .test = T::FixedOrCustom,
     .a = kFixedLef4,
     .b = kCustom4},
    {.step = 14,
     .id = "SP_CNST_7095",
     .group = G::BlankCoversOffInserter,
     .test = T::FixedOrCustom,
     .a = kFixedSef4,
     .b = kCustom4},
    {.step = 14, .id = "SP_CNST_7070", .group = G::Inserts, .test = T::TypeNotListed, .a = kFoldStapleType},
    {.step = 14, .id = "SP_CNST_7074", .group = G::Inserts, .test = T::SizeNotListed, .a = kBookletSize},
    // 15: insert stapling, second set.
    {.step = 15, .id = "SP_CNST_7096", .group = G::Inserts, .test = T::FixedOrCustom, .a = kFixedLef2, .b = kCustom2},
    {.step = 15, .id = "SP_CNST_7097", .group = G::Inserts, .test = T::FixedOrCustom, .a = kFixedSef2, .b = kCustom2},
    {.step = 15, .id = "SP_CNST_7098", .group = G::Inserts, .test = T::SizeNotListed, .a = kLefRear},
    {.step = 15, .id = "SP_CNST_7099", .group = G::Inserts, .test = T::SizeNotListed, .a = kSefRear},
    {.step = 15, .id = "SP_CNST_7100", .group = G::Inserts, .test = T::FixedOrCustom, .a = kFixedLef4, .b = kCustom4},
    {.step = 15, .id = "SP_CNST_7101", .group = G::Inserts, .test = T::FixedOrCustom, .a = kFixedSef4, .b = kCustom4},
    // 16: two-fold of each kind; Z-folded half sheets for each output method.
    {.step = 16, .id = "SP_CNST_7081", .group = G::Exceptions, .test = T::SizeNotListed, .a = kBiFoldSize},
    {.step = 16, .id = "SP_CNST_7083", .group = G::Exceptions, .test = T::TypeNotListed, .a = kBiFoldType},
    {.step = 16,
     .id = "SP_CNST_7076",
     .group = G::BlankCoversOffInserter,
     .test = T::SizeNotListed,
     .a = kBiFoldSize},
    {.step = 16, .id = "SP_CNST_7078", .group = G::Covers, .test = T::TypeNotListed, .a = kBiFoldType},
    {.step = 16, .id = "SP_CNST_7068", .group = G::Inserts, .test = T::SizeNotListed, .a = kBiFoldSize},
    {.step = 16, .id = "SP_CNST_7072", .group = G::Inserts, .test = T::TypeNotListed, .a = kBiFoldType},
    {.step = 16, .id = "SP_CNST_7181_NONE", .group = G::Covers, .test = T::ZFold, .a = kNoneType},
    {.step = 16, .id = "SP_CNST_7181_TOP", .group = G::Covers, .test = T::ZFold, .a = kTopType},
    {.step = 16, .id = "SP_CNST_7181_LARGESTACK", .group = G::Covers, .test = T::ZFold, .a = kLargeStackType},
    {.step = 16, .id = "SP_CNST_7181_FACEUP", .group = G::Covers, .test = T::ZFold, .a = kFaceUpType},
    {.step = 16, .id = "SP_CNST_7181_FACEDOWN", .group = G::Covers, .test = T::ZFold, .a = kFaceDownType},
    // The high-capacity stacker and the mailbox take the lists of output method "None", as the rule asks.
    {.step = 16, .id = "SP_CNST_7181_HCSTACK", .group = G::Covers, .test = T::ZFold, .a = kNoneType},
    {.step = 16, .id = "SP_CNST_7181_MAILBIN", .group = G::Covers, .test = T::ZFold, .a = kNoneType},
    {.step = 16, .id = "SP_CNST_7183_NONE", .group = G::Exceptions, .test = T::ZFold, .a = kNoneType},
    {.step = 16, .id = "SP_CNST_7183_TOP", .group = G::Exceptions, .test = T::ZFold, .a = kTopType},
    {.step = 16, .id = "SP_CNST_7183_LARGESTACK", .group = G::Exceptions, .test = T::ZFold, .a = kLargeStackType},
    {.step = 16, .id = "SP_CNST_7183_FACEUP", .group = G::Exceptions, .test = T::ZFold, .a = kFaceUpType},
    {.step = 16, .id = "SP_CNST_7183_FACEDOWN", .group = G::Exceptions, .test = T::ZFold, .a = kFaceDownType},
    // The high-capacity stacker and the mailbox take the lists of output method "None", as the rule asks.
    {.step = 16, .id = "SP_CNST_7183_HCSTACK", .group = G::Exceptions, .test = T::ZFold, .a = kNoneType},
    {.step = 16, .id = "SP_CNST_7183_MAILBIN", .group = G::Exceptions, .test = T::ZFold, .a = kNoneType},
    {.step = 16, .id = "SP_CNST_7185_NONE", .group = G::Inserts, .test = T::ZFold, .a = kNoneType},
    {.step = 16, .id = "SP_CNST_7185_TOP", .group = G::Inserts, .test = T::ZFold, .a = kTopType},
    {.step = 16, .id = "SP_CNST_7185_LARGESTACK", .group = G::Inserts, .test = T::ZFold, .a = kLargeStackType},
    {.step = 16, .id = "SP_CNST_7185_FACEUP", .group = G::Inserts, .test = T::ZFold, .a = kFaceUpType},
    {.step = 16, .id = "SP_CNST_7185_FACEDOWN", .group = G::Inserts, .test = T::ZFold, .a = kFaceDownType},
    // The high-capacity stacker and the mailbox take the lists of output method "None", as the rule asks.
    {.step = 16, .id = "SP_CNST_7185_HCSTACK", .group = G::Inserts, .test = T::ZFold, .a = kNoneType},
    {.step = 16, .id = "SP_CNST_7185_MAILBIN", .group = G::Inserts, .test = T::ZFold, .a = kNoneType},
    // printing sides of covers, special paper types and sizes, coil punching.
    {.step = 16,
     .id = "SP_CNST_7965_7966_7967_7968_INDEX1_2",
     .group = G::PrintedCovers,
     .test = T::TypeListed,
     .a = "@CM_SPPaperSize_CanSelectBy_SPPaperType_Tab"},
    {.step = 16,
     .id = "SP_CNST_7965_7966_7967_7968_OHPSHEET",
     .group = G::PrintedCovers,
     .test = T::TypeListed,
     .a = "@CM_SPPaperSize_CanSelectBy_SPPaperType_OHP"},
    {.step = 16,
     .id = "SP_CNST_7965_7966_7967_7968_EXCEPTTHICKTYPE",
     .group = G::PrintedCovers,
     .test = T::TypeListed,
     .a = "@CM_SPPaperSize_CanSelectBy_SPPaperType_ExceptThickType"},
    {.step = 16, .id = "SP_CNST_7915", .group = G::Covers, .test = T::PrintingOptionIs, .a = "Front", .b = "Back"},
    {.step = 16, .id = "SP_CNST_SC16251", .group = G::BackCovers, .test = T::PrintingOptionNot, .a = "Blank"},
    {.step = 16, .id = "SP_CNST_6624_6644_6681_THIN_PAPER", .group = G::Every, .test = T::TypeIs, .a = "Thin"},
    {.step = 16,
     .id = "SP_CNST_PaperSize_CannotInvert",
     .group = G::Every,
     .test = T::SizeListed,
     .a = "@CM_PaperSize_Cannot_Invert",
     .c = kCustomInvert,
     .write = SPWrite::Solve,
     .own = CheckPaperSizeCannotInvert},
    {.step = 16,
     .id = "SP_CNST_PaperType_CannotInvert",
     .group = G::Every,
     .test = T::TypeListed,
     .a = "@CM_PaperType_Cannot_Invert",
     .write = SPWrite::Solve},
    {.step = 16,
     .id = "SP_CNST_PaperType_PrePrinted",
     .group = G::PrePrintedCandidates,
     .test = T::TypeListed,
     .a = "@CM_PaperType_PrePrinted",
     .write = SPWrite::Solve},
    {.step = 16,
     .id = "SP_CNST_PaperType_LimitationWhen_CoilPunch_And_OutputOptionIsAuto",
     .group = G::Every,
     .test = T::TypeListed,
     .a = "@CM_PaperType_LimitationWhen_CoilPunch_And_OutputOptionIsAuto",
     .write = SPWrite::Solve},
    {.step = 16, .id = "SP_CNST_8904", .group = G::CoversOffInserter, .test = T::TypeNotListed, .a = kCoilPunchType},
    {.step = 16, .id = "SP_CNST_8905", .group = G::InsertsOffInserter, .test = T::TypeNotListed, .a = kCoilPunchType},
    {.step = 16, .id = "SP_CNST_8906", .group = G::Exceptions, .test = T::TypeNotListed, .a = kCoilPunchType},
    // 17: every cover, unread.
    {.step = 17, .id = "SP_CNST_8975", .group = G::Covers, .test = T::Always, .read = SPRead::Never},
    // 18: short-edge duplex exceptions, perfect finishing, the inserter in use.
    {.step = 18,
     .id = "SP_CNST_8980",
     .group = G::Exceptions,
     .test = T::DuplexIs,
     .a = "DuplexShortEdge",
     .read = SPRead::Never},
    {.step = 18,
     .id = "SP_CNST_9008",
     .group = G::Every,
     .test = T::TypeNotListed,
     .a = "@CM_PaperType_CanSelectWhen_PrefectFinishing"},
    {.step = 18, .id = "SP_CNST_9040", .group = G::FromInserter, .test = T::Always, .read = SPRead::Never},
};

// The null check has to come first: the context takes a string_view, and building one from a null
// pointer is undefined. A row that leaves the macro out gets false here.
bool Listed(const SPFeatureMacroMap& context, const char* macro, const std::string& value)
{
    return macro && context.IsInMacroList(macro, value);
}
// Answers false for a null macro and for one outside the map, just as Listed does, so the two are
// not opposites. For a macro stored with an empty list it answers true for every value.
bool NotListed(const SPFeatureMacroMap& context, const char* macro, const std::string& value)
{
    return macro && context.IsNotInMacroList(macro, value);
}

// Whether the element breaks the row's rule; the shared size steps test and write themselves and answer false.
bool Breaks(SPRuleRun& run, const SPRuleRow& row)
{
    const SPElementValues& e = run.element;
    const SPFeatureMacroMap& context = run.context;
    // RunRow has already checked group and setting, so each case looks only at the value its rule
    // is about. What a row's a, b and c entries mean depends on the chosen test: macro names for
    // the list tests, literal option values for TypeIs, CoverOptionIsNot, the two printing-option
    // tests and DuplexIs.
    switch (row.test) {
    // Being in the row's group is already the violation; a row for inserts with this test is set
    // by the first insert.
    case T::Always: return true;
    // Here the list names the sizes that are allowed, so absence breaks the rule. If the macro
    // could not be evaluated, its list is empty and every size breaks it.
    case T::SizeNotListed: return NotListed(context, row.a, e.paperSize);
    case T::TypeNotListed: return NotListed(context, row.a, e.paperType);
    // Here the list names the values that offend, so presence breaks the rule and an empty list
    // breaks nothing.
    case T::SizeListed: return Listed(context, row.a, e.paperSize);
    case T::TypeListed: return Listed(context, row.a, e.paperType);
    // HasMacro is asked for both lists because IsInMacroList also answers false for an unknown
    // macro; without it, an unknown list would look like a list that lacks the size. Being in one
    // of the two lists is enough to keep the rule.
    case T::SizeInNeither:
        return row.a && row.b && context.HasMacro(row.a) && context.HasMacro(row.b) &&
               !context.IsInMacroList(row.a, e.paperSize) && !context.IsInMacroList(row.b, e.paperSize);
    // The checker writes the setting itself, since a custom size is written in another way than a
    // named one. False is returned so that RunRow does not write a second time; as a result, a row
    // with this test never reaches its also list.
    case T::FixedOrCustom: CheckPaperSizeFixedOrCustom(run, row.id, row.a, row.b, row.write); return false;
    // Same contract as the case above, but c, not b, names the custom-size macro, because a and b
    // hold the two feed directions.
    case T::EitherFeed: CheckPaperSizeEitherFeed(run, row.id, row.a, row.b, row.c, row.write); return false;
    // Two lists in turn: the half-sheet list and the list of the output method both have to hold
    // the paper type. Example for a _TOP row: a type absent from kZFoldHalfSheetType breaks it at
    // once; a type in that list but absent from kTopType breaks it by the second half; a type in
    // both fits. If the half-sheet macro were outside the map, both halves would be false and
    // nothing would break.
    case T::ZFold:
        return NotListed(context, kZFoldHalfSheetType, e.paperType) ||
               (Listed(context, kZFoldHalfSheetType, e.paperType) && NotListed(context, row.a, e.paperType));
    case T::TypeIs: return row.a && e.paperType == row.a;
    case T::CoverOptionIsNot: return row.a && e.coverOption != row.a;
    // Either of two literal values breaks the rule, so with the entries "Front" and "Back" a cover
    // set to "Blank" or "Both" keeps it.
    case T::PrintingOptionIs:
        return (row.a && e.coverPrintingOption == row.a) || (row.b && e.coverPrintingOption == row.b);
    case T::PrintingOptionNot: return row.a && e.coverPrintingOption != row.a;
    case T::DuplexIs: return row.a && e.exceptionDuplex == row.a;
    // The element's values play no part here. The state is asked from the data manager each time,
    // and every state except the hidden one breaks the rule; without a data manager the answer is
    // false.
    case T::InserterShown:
        return context.dataMgr && context.dataMgr->GetFeatureState("SPTray8Inserter") != kFeatureStateHidden;
    }
    return false;
}

// The rule's value as it reads now, written into its copy setting.
void CopyRule(const SPRuleRun& run, const SPRuleRow& row)
{
    if (!row.copyTo || !run.context.dataMgr) return;
    std::string value;
    // The value is read back from the model, not taken from the test result, so a write the model
    // refused does not show up in the copy as "True".
    run.context.dataMgr->GetOption(row.id, &value);
    // An empty value means the read gave nothing; the copy setting then keeps what it held.
    if (!value.empty()) run.context.dataMgr->SetOption(row.copyTo, value);
}

// Order matters: group, then the setting's present value, then the test, then the writes, then the
// copies. Example for 6646_2HOLES with three inserts off the inserter: the first fits, so "False"
// is copied to 7110_2HOLES; the second breaks it, so "True" is written and copied; the third finds
// the rule no longer "False" and skips both test and copy, leaving "True" in both settings.
void RunRow(SPRuleRun& run, const SPRuleRow& row)
{
    // A row with its own checker hands everything over: its group, read mode, also list and copy
    // entries are not looked at here. The checker has to do its own filtering, as
    // CheckCoverDuplexRules does with IsCover.
    if (row.own) {
        row.own(run, row);
        return;
    }
    // The group test comes first because it needs no call into the model. One breaking element is
    // enough: once the setting reads "True" the test is skipped, and a later fitting element does
    // not undo it. Rows marked Never skip the read, so each breaking element writes "True" again.
    // A setting that gives no value is not "False" either, and its rule is then not tested.
    if (run.element.InGroup(row.group) && (row.read == SPRead::Never || run.IsStillFalse(row.id))) {
        if (Breaks(run, row)) {
            run.WriteTrue(row.id, row.write);
            // The companions are written plainly even where the row itself asks for Solve, and
            // without a read; they follow the lead setting only in the direction of "True".
            for (const char* id : row.also) run.WriteTrue(id, SPWrite::Plain);
        }
        // This copies after a fitting element too, so the target holds the rule's value as soon as
        // one element of the group was tested.
        if (row.copy == SPCopy::InBranch) CopyRule(run, row);
    }
    // This copy ignores the group: even an insert, which the blank-cover rows of step 13 skip,
    // makes 6626_2HOLES be copied to 7108_2HOLES again. When the list has no elements neither copy
    // runs, and the target keeps the reset value.
    if (row.copy == SPCopy::AfterElement) CopyRule(run, row);
}

// A failed write is counted and the loop goes on, so one setting the model does not have does not
// keep the others from being reset. With no data manager the result is 0, the same as for a
// complete reset.
size_t ResetRules(const SPFeatureMacroMap& context, std::vector<const char*>* missing)
{
    if (!context.dataMgr) return 0;
    size_t count = 0;
    for (const char* id : kSPRuleIdTable) {
        // The exact text matters: IsStillFalse compares with "False", and any other value makes
        // the reading rows skip their test.
        if (SUCCEEDED(context.dataMgr->SetOption(std::string(id), std::string("False")))) continue;
        ++count;
        if (missing) missing->push_back(id);
    }
    return count;
}

// The thousandths of a millimetre of a custom dimension (tenths), held in 32 bits.
int32_t ToRangeUnits(int tenths)
{
    // Widened before the multiplication: 2100 tenths give 210000, while 30000000 tenths would give
    // 3000000000, too large for 32 bits, and are clamped to 2147483647. The limits parsed from a
    // macro text stop at the same int32 ends.
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t{tenths} * 100, INT32_MIN, INT32_MAX));
}

// A bound of 0 or less means there is none, and none counts as not hit. CheckCustomSizeRange wants
// both bounds hit, so a macro that states only a width bound cannot break a rule through its
// bounds.
bool BoundHit(int32_t bound, const std::string& comparison, int32_t value)
{
    if (bound <= 0) return false;
    // Must precede the call: CompareWithBound has no case for "<=" and would return true for every
    // value. With a bound of 150000, the value 150000 hits and 150001 does not.
    if (comparison == "<=") return value <= bound;
    return CompareWithBound(comparison, bound, value);
}

}  // namespace

// Calls the getters once per element, so the rows test these members without going back to the
// element. The custom dimensions stay in tenths of a millimetre here; ToRangeUnits converts them
// where they are compared.
SPElementValues::SPElementValues(const CSPElement& element)
    : kind(element.GetKind()),
      paperSize(element.GetPaperSize()),
      paperType(element.GetPaperType()),
      coverOption(element.GetCoverOption()),
      coverPrintingOption(element.GetCoverPrintingOption()),
      exceptionDuplex(element.GetExceptionDuplex()),
      tray8Inserter(element.GetTray8Inserter()),
      customLength(element.GetCustomLength()),
      customWidth(element.GetCustomWidth())
{
}

// Groups overlap, so one element may belong to several: a blank cover that is not from the
// inserter is in Covers, BlankCovers, BlankCoversOffInserter, CoversOffInserter and Every. The
// comparisons use exact option names, and the groups built on "not equal" take in an empty value
// as well.
bool SPElementValues::InGroup(SPGroup group) const
{
    // Only "On" means from the inserter; an empty value or any other text counts as off it.
    const bool offInserter = tray8Inserter != "On";
    switch (group) {
    case G::Covers: return IsCover();
    case G::BackCovers: return kind == kSPBackCover;
    case G::BlankCovers: return IsCover() && coverPrintingOption == "Blank";
    case G::BlankCoversOffInserter: return IsCover() && coverPrintingOption == "Blank" && offInserter;
    case G::CoversOffInserter: return IsCover() && offInserter;
    // Anything that is not "Blank" counts as printed, so this group and BlankCovers divide the
    // covers between them without a gap.
    case G::PrintedCovers: return IsCover() && coverPrintingOption != "Blank";
    case G::Inserts: return kind == kSPInsert;
    case G::InsertsOffInserter: return kind == kSPInsert && offInserter;
    case G::Exceptions: return kind == kSPException;
    case G::Every: return true;
    // Only covers and inserts qualify; CheckTray8InserterUse skips exceptions in the same way.
    case G::FromInserter: return (IsCover() || kind == kSPInsert) && !offInserter;
    // Covers qualify by their printing option and exceptions by their duplex value, where
    // everything but "None" counts, so an exception with "DuplexShortEdge" is in the group.
    case G::PrePrintedCandidates:
        return (IsCover() && coverPrintingOption == "Both") || (kind == kSPException && exceptionDuplex != "None");
    }
    return false;
}

// Compares with "False" instead of testing for not "True". A null data manager, a read that leaves
// the text empty and an unexpected value all answer false, and the callers then leave the rule
// alone.
bool SPRuleRun::IsStillFalse(const char* ruleId) const
{
    if (!context.dataMgr) return false;
    // The two strings are members so that their storage can be reused for the many reads of a run;
    // being changed in a const method, they have to be mutable.
    readId_.assign(ruleId);
    // Cleared first because the result of GetOption is not looked at: otherwise the "False" of the
    // rule read before could be taken for this one's.
    readValue_.clear();
    context.dataMgr->GetOption(readId_, &readValue_);
    return readValue_ == "False";
}

// Plain stores the one setting. Solve hands the change to the constraint engine with the manager's
// own handler, so other settings may change along with it; this is also the only write that drops
// the kept range texts. After it, the next custom-size check evaluates its macro afresh on the
// settings as they then stand.
void SPRuleRun::WriteTrue(const char* ruleId, SPWrite write) const
{
    Qvpf::IDataMgr* data = context.dataMgr;
    if (!data) return;
    // Neither result is examined: a write the model refuses leaves the rule as it was, and the next element that
    // breaks it tries again.
    if (write == SPWrite::Solve) {
        data->SolveConstraintAction(ruleId, "True", data->GetCstHandler());
        // What the engine committed with it may change what the custom-size macros answer; a refused solve can
        // have committed a follow-up change as well.
        context.DropSizeRanges();
    } else {
        data->SetOption(std::string(ruleId), std::string("True"));
    }
}

// Both spans view arrays with static storage, so they stay valid for the life of the program. The
// rule rows come in the order they are run, the names in the order they are reset.
std::span<const SPRuleRow> SPRuleRows() { return kSPRuleTable; }
std::span<const char* const> SPRuleIds() { return kSPRuleIdTable; }

// Runs one row on one element without resetting anything. A row that reads its setting does its
// test only if that setting still says "False", so a caller who wants a fresh answer calls
// ResetSpecialPagesRules first. A null element changes nothing.
void RunSPRule(const SPFeatureMacroMap& context, const CSPElement* element, const SPRuleRow& row)
{
    if (!element) return;
    const SPElementValues values(*element);
    SPRuleRun run(context, values);
    RunRow(run, row);
}

// Measures a custom size against the macro's four limits and two optional bounds. The limits are
// inclusive. It does not read the rule's setting, and it writes through the constraint engine
// whatever way of writing the row chose for named sizes.
void CheckCustomSizeRange(SPRuleRun& run, const char* ruleId, const char* customMacro)
{
    // Starts as all zeros and stays so when the macro gives no text. Any positive dimension then
    // exceeds a maximum of 0, so an unreadable range breaks the rule instead of letting the size
    // pass.
    SPSizeRange range;
    if (customMacro) run.context.GetMacroSizeRange(customMacro, &range);
    const int32_t length = ToRangeUnits(run.element.customLength);
    const int32_t width = ToRangeUnits(run.element.customWidth);
    // Example with limits 100000 to 297000 wide and 148000 to 432000 long, width bound >= 210000
    // and length bound < 300000. A custom size of 2100 by 2970 tenths becomes 210000 by 297000:
    // inside the limits, but both bounds hit, so the rule is broken. At 2090 wide the width bound
    // is not hit and the size fits. At 3000 wide, 300000 exceeds the maximum and the bounds no
    // longer matter.
    const bool outside = length > range.maxLength || length < range.minLength || width > range.maxWidth ||
                         width < range.minWidth;
    // Inside the limits the size breaks the rule only where both bounds hit. A fitting size writes nothing: the
    // reset has written "False", and an earlier element that broke the rule must keep it broken.
    if (outside || (BoundHit(range.lengthBound, range.lengthComparison, length) &&
                    BoundHit(range.widthBound, range.widthComparison, width)))
        run.WriteTrue(ruleId, SPWrite::Solve);
}

// Named sizes go to the list of one feed direction, a custom size to the numeric range. The
// setting is not read here; RunRow has already done that for rows that ask for it.
void CheckPaperSizeFixedOrCustom(SPRuleRun& run, const char* ruleId, const char* fixedMacro, const char* customMacro,
                                 SPWrite write)
{
    // The return keeps "SpecifySize" away from the list lookup below, which would report the rule
    // broken whenever the fixed list does not name it, whatever the dimensions.
    if (run.element.paperSize == kCustomSize) {
        CheckCustomSizeRange(run, ruleId, customMacro);
        return;
    }
    if (NotListed(run.context, fixedMacro, run.element.paperSize)) run.WriteTrue(ruleId, write);
}

// The two-direction version: a named size breaks the rule only if neither direction lists it. Rows
// 6663, 6666 and 6668 come here for every element without a read, so each breaking element repeats
// the write.
void CheckPaperSizeEitherFeed(SPRuleRun& run, const char* ruleId, const char* longEdgeMacro,
                              const char* shortEdgeMacro, const char* customMacro, SPWrite write)
{
    if (run.element.paperSize == kCustomSize) {
        CheckCustomSizeRange(run, ruleId, customMacro);
        return;
    }
    const SPFeatureMacroMap& context = run.context;
    // Null is checked before HasMacro, which would build a string_view from the pointer. Both
    // lists have to be known: with one unknown, a size that only that direction takes would appear
    // to be in neither.
    if (!longEdgeMacro || !shortEdgeMacro || !context.HasMacro(longEdgeMacro) || !context.HasMacro(shortEdgeMacro))
        return;
    // Example: a size in the long-edge list only makes the first half false, and nothing is
    // written; a size in neither list writes "True" in the way the row asked for.
    if (!context.IsInMacroList(longEdgeMacro, run.element.paperSize) &&
        !context.IsInMacroList(shortEdgeMacro, run.element.paperSize))
        run.WriteTrue(ruleId, write);
}

// Called from RunRow before any group or setting check, so it runs for each element. The row's a
// entry lists the sizes that break the rule, and c names the macro with the range for custom
// sizes.
void CheckPaperSizeCannotInvert(SPRuleRun& run, const SPRuleRow& row)
{
    if (run.element.paperSize == kCustomSize) {
        CheckCustomSizeRange(run, row.id, row.c);
        return;
    }
    // Listed here means broken, the reverse of the staple checkers. The setting is read first, so
    // once the rule is "True" the list is not searched.
    if (run.IsStillFalse(row.id) && Listed(run.context, row.a, run.element.paperSize))
        run.WriteTrue(row.id, SPWrite::Solve);
}

// One row, three separate settings: each has its own condition and is written only if it still
// read "False", so one cover may set all three, some or none. The row supplies only the duplex
// paper list in a; its also list is not consulted here.
void CheckCoverDuplexRules(SPRuleRun& run, const SPRuleRow& row)
{
    // All three settings are read before the element is looked at.
    const bool option = run.IsStillFalse("SP_CNST_6618_OPTION");
    const bool cover = run.IsStillFalse("SP_CNST_6618_COVER");
    const bool paperType = run.IsStillFalse("SP_CNST_6618_PAPERTYPE");
    const SPElementValues& e = run.element;
    if (!e.IsCover()) return;
    if (option && e.coverPrintingOption == "Printed") run.WriteTrue("SP_CNST_6618_OPTION", SPWrite::Plain);
    if (cover && e.coverOption != "None") run.WriteTrue("SP_CNST_6618_COVER", SPWrite::Plain);
    // A paper type outside the list breaks this rule; if the list's macro failed to evaluate,
    // every type does.
    if (paperType && NotListed(run.context, row.a, e.paperType))
        run.WriteTrue("SP_CNST_6618_PAPERTYPE", SPWrite::Plain);
}

// Answers one question for the whole list, so it stands outside the row table and runs once per
// evaluation: does an element other than an exception have its inserter value set to "On"?
void CheckTray8InserterUse(const SPFeatureMacroMap& context)
{
    Qvpf::IDataMgr* data = context.dataMgr;
    if (!data) return;
    CSP_ListViewDisplayInfo* list = GetSPDisplayInfo(GetSPDisplayInfoRegistry(), 0);
    // Written before the list is checked, so without a list the setting ends as "False"; it also
    // lets a call start afresh without the full reset.
    data->SetOption(std::string("SP_CNST_7645"), std::string("False"));
    if (!list) return;
    for (const auto& element : list->Elements()) {
        // The list may hold empty entries, which have to be skipped before the kind is asked.
        if (!element || element->GetKind() == kSPException) continue;
        if (element->GetTray8Inserter() == "On") {
            data->SetOption(std::string("SP_CNST_7645"), std::string("True"));
            return;
        }
    }
}

// Resets without evaluating and returns how many settings refused the write; the names of those
// settings are collected only by EvaluateSpecialPagesRules.
size_t ResetSpecialPagesRules(const SPFeatureMacroMap& context) { return ResetRules(context, nullptr); }

// Needs a context filled by InitSPFeatureMacroMap; without a data manager it returns at once. The
// order is fixed: reset, then the rows, then the two list-wide settings. The reset writes both of
// those to "False" as well, so setting 7031 before it would lose the answer. Elements form the
// outer loop and rows the inner one, so a rule broken by the first element is already "True" when
// the second is tested.
void EvaluateSpecialPagesRules(const SPFeatureMacroMap& context)
{
    Qvpf::IDataMgr* data = context.dataMgr;
    if (!data) return;
    std::vector<const char*> missing;
    // A refused write does not stop the evaluation; a row that reads its setting and does not find
    // "False" skips its test.
    if (ResetRules(context, &missing) != 0) {
        // A model without a rule's setting loses that rule; the user is not told, the log is.
        Qvpf::CLog log;
        log << "special pages: the model lacks " << missing.size() << " rule settings:";
        // At most five names are logged. With seven refused, the line shows 7, the first five in
        // reset order and " ...".
        for (size_t i = 0; i < missing.size() && i < 5; ++i) log << ' ' << missing[i];
        log << (missing.size() > 5 ? " ...\n" : "\n");
    }
    CSP_ListViewDisplayInfo* list = GetSPDisplayInfo(GetSPDisplayInfoRegistry(), 0);
    // Not the same as having a list: a list that is empty or holds only empty entries leaves this
    // false, and 7031 stays "False".
    bool anyElement = false;
    if (list) {
        for (const auto& element : list->Elements()) {
            if (!element) continue;
            anyElement = true;
            // The values are gathered once and serve every row. A new run object starts for each
            // element, so what earlier elements broke is known only through the settings in the
            // model.
            const SPElementValues values(*element);
            SPRuleRun run(context, values);
            // Table order decides what a Solve write can influence: what the engine commits for
            // one row is seen by later setting reads and custom-size checks, while the macro lists
            // stay as InitSPFeatureMacroMap evaluated them.
            for (const SPRuleRow& row : kSPRuleTable) RunRow(run, row);
        }
    }
    CheckTray8InserterUse(context);
    if (anyElement) data->SetOption(std::string("SP_CNST_7031"), std::string("True"));
}

}  // namespace Qvui
