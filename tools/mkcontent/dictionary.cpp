// The data dictionary (asset 1), the file dictionary (asset 2), the small data files the game
// reads at start and before a race, and the interface font (asset 6999).
#include <cstdio>

#include "DataValues.h"
#include "Family.h"
#include "Images.h"
#include "PieceEditor.h"
#include "assets/AssetIds.h"
#include "assets/DataDictionary.h"

namespace mkcontent {
namespace {

// File types of the data files. World objects use their object kind (1 to 26) as file type.
constexpr int kTypeParticle = 27;
// No type here has number 28 or 29. The timer type, like those for piece tables, texture settings,
// race preload and editor values, is used twice: in g_types, to list the ids such a file may hold,
// and in WriteDictionary, to build the file. Both uses have to go through the constant so that
// they agree.
constexpr int kTypeTimer = 30;
// WriteDictionary builds no campaign file, nor a particle file. For these two types only the list
// of allowed ids in g_types is declared here.
constexpr int kTypeCampaign = 31;
constexpr int kTypePieceTables = 32;
constexpr int kTypeTextureSettings = 33;
constexpr int kTypeRacePreload = 34;
// A further type needs a number of its own above the object kinds, because kinds 1 to 26 and these
// types share one number range, the values of data id 0.
constexpr int kTypeEditorValues = 35;

// These two ids stand in none of the id lists of g_kinds and g_types, since they belong to no
// single type. The default 0 of the file type matches no declared type, as the kinds start at 1,
// so a file without data id 0 cannot pass for one of them.
DataIdRegistrar g_common({
    IntId(0, "file type", 0, "kind of data file; world objects: the object kind 1 to 26"),
    StringId(1, "author", "name of whoever saved the file last"),
});

// World objects, active objects and cars.
DataIdRegistrar g_objects({
    IntId(50, "mesh id", 0, "asset id of the object's mesh"),
    VectorId(51, "mesh offset", 0, 0, 0),
    VectorId(52, "mesh scale", 1, 1, 1, "x is used"),
    VectorId(53, "mesh angles", 0, 0, 0, "rotation angles in radians"),
    StringId(61, "object name"),
    StringId(62, "object text"),
    StringId(63, "animation", "animation description text"),
    IntId(64, "script asset", 0, "asset id of the event script; 0: the .msc file beside the object"),
    IntId(87, "ground tile kind", -1, "0, 1 flat tile, 2 raised tile; negative: not a ground tile"),
    FloatId(70, "mass", 0, "x 0.01"),
    FloatId(71, "active value 71", 0, "x 0.01"),
    FloatId(72, "active value 72", 0),
    FloatId(73, "step height", 0),
    IntId(74, "contact points", 0),
    VectorId(75, "contact point 0", 0, 0, 0),
    VectorId(76, "contact point 3", 0, 0, 0),
    VectorId(77, "contact point 4", 0, 0, 0),
    VectorId(78, "contact point 1", 0, 0, 0),
    VectorId(79, "contact point 2", 0, 0, 0),
    FloatId(80, "ground friction", 0, "x 0.00018"),
    FloatId(81, "active value 81", 0),
    FloatId(82, "active value 82", 0),
    VectorId(83, "gravity", 0, 0, 0, "x 0.16"),
    FloatId(84, "ground spring", 0),
    IntId(85, "contact net", 0, "0: none"),
    FloatId(8, "car value 8", 0, "x 0.7"),
    FloatId(9, "car value 9", 0),
    IntId(11, "workshop value", 0),
    IntId(12, "body mesh", 0),
    IntId(13, "workshop wheel 12", 0, "tyre mesh of wheels 1 and 2 in the workshop"),
    IntId(14, "workshop wheel 34", 0, "tyre mesh of wheels 3 and 4 in the workshop"),
    VectorId(15, "workshop wheel 1", 0, 0, 0),
    VectorId(16, "workshop wheel 2", 0, 0, 0),
    VectorId(17, "workshop wheel 3", 0, 0, 0),
    VectorId(18, "workshop wheel 4", 0, 0, 0),
    IntId(19, "skin", 0),
    IntId(20, "tyre type", 0, "0 to 2"),
    VectorId(43, "wheel 1", 0, 0, 0),
    VectorId(44, "wheel 2", 0, 0, 0),
    VectorId(45, "wheel 3", 0, 0, 0),
    VectorId(46, "wheel 4", 0, 0, 0),
    IntId(47, "wheel mesh 12", 0),
    IntId(48, "wheel mesh 34", 0),
    IntId(49, "skin asset", 0),
    IntId(57, "engine sound", 0),
    IntId(58, "car sound 58", 0),
    IntId(59, "horn sound", 0),
    IntId(60, "car sound 60", -1),
    FloatId(377, "drive rating", 0, "0 to 6"),
    FloatId(378, "brake rating", 0, "0 to 6"),
    FloatId(379, "top speed rating", 0, "0 to 6"),
    FloatId(380, "slide rating", 0, "0 to 6"),
    FloatId(381, "steering rating", 0, "0 to 6"),
    FloatId(382, "grip rating", 0, "0 to 6"),
    FloatId(405, "max engine pitch", 1.0f),
    // Texture sets (a car's skins): lists of texture asset ids, one list per set.
    IntId(150, "texture set -1", 0, "texture asset ids the object's mesh is drawn with"),
    IntId(151, "texture set 0", 0, "texture asset ids that replace set -1's, one for one"),
    IntId(152, "texture set 1", 0, "texture asset ids that replace set -1's, one for one"),
    IntId(153, "texture set 2", 0, "texture asset ids that replace set -1's, one for one"),
    IntId(154, "texture set 3", 0, "texture asset ids that replace set -1's, one for one"),
    IntId(155, "texture set 4", 0, "texture asset ids that replace set -1's, one for one"),
    IntId(156, "texture set 5", 0, "texture asset ids that replace set -1's, one for one"),
    IntId(157, "texture set 6", 0, "texture asset ids that replace set -1's, one for one"),
    IntId(158, "texture set 7", 0, "texture asset ids that replace set -1's, one for one"),
    IntId(159, "texture set 8", 0, "texture asset ids that replace set -1's, one for one"),
    IntId(160, "texture set 9", 0, "texture asset ids that replace set -1's, one for one"),
    IntId(161, "texture set 10", 0, "texture asset ids that replace set -1's, one for one"),
    IntId(162, "texture set 11", 0, "texture asset ids that replace set -1's, one for one"),
    IntId(163, "texture set 12", 0, "texture asset ids that replace set -1's, one for one"),
    // Sprites, bounding volumes and shadows of world objects.
    IntId(230, "sprite count", 0),
    IntId(231, "sprite texture", 0),
    FloatId(232, "sprite size", 0, "half side in world units"),
    VectorId(233, "sprite offset", 0, 0, 0),
    VectorId(234, "sprite colour", 1, 1, 1, "red, green, blue 0 to 1"),
    IntId(240, "volume kind", -1, "per volume 0 to 4: 0 sphere, 1 box, -1 none"),
    VectorId(241, "volume position", 0, 0, 0),
    VectorId(242, "volume centre", 0, 0, 0),
    FloatId(243, "volume size a", 0, "sphere radius or box x"),
    FloatId(244, "volume size b", 0, "box y"),
    FloatId(245, "volume size c", 0, "box z"),
    IntId(364, "shadow texture", -1, "-1: no shadow"),
    VectorId(365, "shadow offset", 0, 0, 0),
    VectorId(366, "shadow size", 0, 0, 0, "x width, z length"),
});

// Mind the order of the elements, which is not the same throughout. Wobble amplitude (253) and
// drift (256) hold the end value in [0] and the start value in [1], while size (257) and the
// speeds (261, 262) hold birth in [0] and death in [1]. The colours hold four elements: [0] and
// [1] bound the value at birth, [2] and [3] the value at death. The texture (269) has to be set in
// each definition, because its default 0 marks the definition as invalid.
DataIdRegistrar g_particles({
    VectorId(250, "spawn box", 0, 0, 0),
    VectorId(251, "direction min", 0, 0, 0),
    VectorId(252, "direction max", 0, 0, 0),
    VectorId(253, "wobble amplitude", 0, 0, 0, "[0] at the end, [1] at the start"),
    VectorId(254, "wobble phase", 0, 0, 0),
    VectorId(255, "wobble frequency", 0, 0, 0),
    VectorId(256, "drift", 0, 0, 0, "[0] at the end, [1] at the start"),
    FloatId(257, "particle size", 1, "[0] at birth, [1] at death"),
    FloatId(258, "red", 1, "birth min, birth max, death min, death max"),
    FloatId(259, "green", 1, "birth min, birth max, death min, death max"),
    FloatId(260, "blue", 1, "birth min, birth max, death min, death max"),
    FloatId(261, "speed min", 0, "[0] at birth, [1] at death"),
    FloatId(262, "speed max", 0, "[0] at birth, [1] at death"),
    VectorId(263, "direction jitter", 0, 0, 0),
    FloatId(264, "particle gravity", 0),
    FloatId(265, "particle life", 0, "[0] min, [1] max"),
    IntId(266, "capacity", 0),
    FloatId(267, "emission interval", 0, "[0] min, [1] max"),
    IntId(268, "repeat count", 0, "[0] min, [1] max"),
    IntId(269, "particle texture", 0, "0: invalid definition"),
    FloatId(270, "emission window", 0, "[0] start, [1] end"),
    FloatId(271, "system lifetime", 0),
    StringId(272, "blend", "opaque or saturate"),
    StringId(273, "particle kind", "snow or ringexplode"),
    IntId(274, "burst size", 1, "[0] min, [1] max"),
});

// The small data assets of the game itself.
DataIdRegistrar g_assets({
    StringId(140, "terrain skip 0", "comma-separated texture asset ids"),
    StringId(141, "terrain skip 1"),
    StringId(142, "terrain skip 2"),
    StringId(143, "terrain skip 3"),
    StringId(144, "terrain skip 4"),
    StringId(145, "terrain skip 5"),
    StringId(146, "terrain skip 6"),
    StringId(147, "terrain skip 7"),
    IntId(178, "extra set group 0", 0, "first index of palette group 0 in data id 185"),
    IntId(179, "extra set group 1", 0, "first index of palette group 1 in data id 185"),
    IntId(180, "extra set group 2", 0, "first index of palette group 2 in data id 185"),
    IntId(185, "extra set pieces", 0, "piece ids; each group ends at a value of 0 or less"),
    IntId(280, "campaign value", 0),
    IntId(281, "campaign nodes", 0),
    StringId(282, "campaign tracks 0"),
    StringId(283, "campaign tracks 1"),
    StringId(284, "campaign tracks 2"),
    StringId(285, "campaign tracks 3"),
    StringId(286, "campaign tracks 4"),
    StringId(287, "campaign tracks 5"),
    StringId(288, "campaign tracks 6"),
    StringId(289, "campaign tracks 7"),
    IntId(290, "campaign race flags", 0),
    IntId(291, "campaign themes", 0),
    StringId(292, "campaign rivals 0"),
    StringId(293, "campaign rivals 1"),
    StringId(294, "campaign rivals 2"),
    StringId(295, "campaign rivals 3"),
    StringId(296, "campaign rivals 4"),
    StringId(297, "campaign rivals 5"),
    StringId(298, "campaign rivals 6"),
    StringId(299, "campaign rivals 7"),
    IntId(307, "campaign unlocks", -1),
    IntId(396, "preload scripts", -1, "script file ids, ending at -1"),
    IntId(397, "preload spare", -1, "ending at -1"),
    IntId(398, "preload textures", -1, "texture asset ids, ending at -1"),
    IntId(399, "preload data files", -1, "asset ids, ending at -1"),
    IntId(402, "timer period", 4, "game timer period in ms"),
    FloatId(406, "piece costs", 0, "the cost of piece index i (id less the theme's base less 200)"),
    // The limits are the editor values' own (a default equal to them would keep them out of
    // the file); without them the editor's budget has no limit.
    FloatId(407, "cost limit small", 0, "track cost limit on the 8 x 8 grid; 0: none"),
    FloatId(408, "cost limit large", 0, "track cost limit on the 16 x 16 grid; 0: none"),
});

// A bare list without braces, so that each entry of g_kinds can paste it between its own. It
// repeats by hand the ids declared in g_objects, in a slightly different order: an id added there
// has to be added here as well, or no object kind lists it. Each line but the last must end in its
// backslash, with nothing after it.
#define OBJECT_IDS                                                                                          \
    50, 51, 52, 53, 61, 62, 63, 64, 87, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 81, 82, 83, 84, 85, 8,  \
        9, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 43, 44, 45, 46, 47, 48, 49, 57, 58, 59, 60, 377, 378,    \
        379, 380, 381, 382, 405, 230, 231, 232, 233, 234, 240, 241, 242, 243, 244, 245, 364, 365, 366, 150, \
        151, 152, 153, 154, 155, 156, 157, 158, 159, 160, 161, 162, 163

// Every object kind may hold every object value: what a kind reads is up to its class.
FileTypeRegistrar g_kinds[] = {
    {1, "object kind 1", {OBJECT_IDS}},
    {2, "object kind 2", {OBJECT_IDS}},
    {3, "object kind 3", {OBJECT_IDS}},
    {4, "object kind 4", {OBJECT_IDS}},
    {5, "object kind 5", {OBJECT_IDS}},
    {6, "object kind 6", {OBJECT_IDS}},
    {7, "car", {OBJECT_IDS}},
    {8, "object kind 8", {OBJECT_IDS}},
    {9, "object kind 9", {OBJECT_IDS}},
    {10, "object kind 10", {OBJECT_IDS}},
    {11, "object kind 11", {OBJECT_IDS}},
    {12, "object kind 12", {OBJECT_IDS}},
    {13, "object kind 13", {OBJECT_IDS}},
    {14, "object kind 14", {OBJECT_IDS}},
    {15, "object kind 15", {OBJECT_IDS}},
    {16, "object kind 16", {OBJECT_IDS}},
    {17, "object kind 17", {OBJECT_IDS}},
    {18, "object kind 18", {OBJECT_IDS}},
    {19, "object kind 19", {OBJECT_IDS}},
    {20, "object kind 20", {OBJECT_IDS}},
    {21, "object kind 21", {OBJECT_IDS}},
    {22, "jam truck", {OBJECT_IDS}},
    {23, "object kind 23", {OBJECT_IDS}},
    {24, "object kind 24", {OBJECT_IDS}},
    {25, "object kind 25", {OBJECT_IDS}},
    {26, "object kind 26", {OBJECT_IDS}},
};

// Between them these lists name each id of g_particles and g_assets exactly once, so a new id
// there needs an entry here too. Unlike the object kinds, which all share one list, no two of
// these types have an id in common.
FileTypeRegistrar g_types[] = {
    {kTypeParticle, "particle", {250, 251, 252, 253, 254, 255, 256, 257, 258, 259, 260, 261, 262,
                                 263, 264, 265, 266, 267, 268, 269, 270, 271, 272, 273, 274}},
    {kTypeTimer, "timer", {402}},
    {kTypeCampaign, "campaign", {280, 281, 282, 283, 284, 285, 286, 287, 288, 289, 290,
                                 291, 292, 293, 294, 295, 296, 297, 298, 299, 307}},
    {kTypePieceTables, "piece tables", {178, 179, 180, 185}},
    {kTypeTextureSettings, "texture settings", {140, 141, 142, 143, 144, 145, 146, 147}},
    {kTypeRacePreload, "race preload", {396, 397, 398, 399}},
    {kTypeEditorValues, "editor values", {406, 407, 408}},
};

// Adds eight assets to the set: the two dictionaries, five data files and the font. It returns
// false after printing the reason to stderr. The font is read last, so when that fails the other
// seven assets are already in the set, and the caller must not take a false return to mean that
// the set is unchanged.
bool WriteDictionary(ContentSet& set) {
    std::string problem;
    // Checked before anything is saved, so an unsound dictionary adds no asset at all. The text in
    // problem is used only for the message.
    if (!DictionaryIsSound(problem)) {
        std::fprintf(stderr, "mkcontent: data dictionary: %s\n", problem.c_str());
        return false;
    }
    // Both dictionaries are saved through this one buffer, so each AddAsset has to follow its own
    // save directly. With the two saves made first, the data dictionary's bytes would no longer be
    // there on their own to add.
    std::vector<uint8_t> bytes;
    Dictionary().SaveToMemory(bytes);
    set.AddAsset(assetid::kDataDictionary, "data\\dictionary.zdd", bytes);
    // The same Dictionary() object yields both assets: the first save gives the data ids, this one
    // the file types with the ids they may hold.
    Dictionary().SaveFileDictionaryToMemory(bytes);
    set.AddAsset(assetid::kFileDictionary, "data\\filetypes.zfd", bytes);

    // No value is set, so the period comes from the default of data id 402: 4 ms, or 1000 / 4 =
    // 250 periods a second. Changing that default changes what this file means.
    DataFileBuilder timer(kTypeTimer);
    set.AddAsset(assetid::kTimerData, "data\\timer.zdf", timer.Bytes());

    // No extra palette set: the editor shows the four theme palettes only.
    DataFileBuilder pieces(kTypePieceTables);
    // Worked through with the defaults: ids 178 to 180 give 0 as the first index of each group,
    // and id 185 gives 0 as the piece there. A value of 0 or less ends a group, so all three end
    // before their first piece.
    set.AddAsset(assetid::kPieceTables, "data\\pieces.zdf", pieces.Bytes());

    // Two of the eight skip lists are filled. B is 15000, 16000, 17000 or 18000, one per theme, so
    // B+154 gives 15154 for the first and 18154 for the last. The first list therefore has 4 x 2
    // ids and the second 4 x 3. The ids are written out by hand, so a further theme or a moved
    // base means editing both strings.
    DataFileBuilder textures(kTypeTextureSettings);
    // The stunt pieces' decoration and water surface (B+154, B+156 of each theme) are no ground.
    textures.File().SetString(140, "15154,15156,16154,16156,17154,17156,18154,18156");
    // The palette pieces' toys and scenery (B+158 to B+160) stand above the ground too.
    textures.File().SetString(141, "15158,15159,15160,16158,16159,16160,17158,17159,17160,18158,18159,18160");
    set.AddAsset(assetid::kTextureSettings, "data\\textures.zdf", textures.Bytes());

    // Every preload list is empty: each reads -1 at once.
    DataFileBuilder preload(kTypeRacePreload);
    set.AddAsset(assetid::kRacePreload, "data\\preload.zdf", preload.Bytes());

    // All three ids have the default 0, and a value equal to its default is not kept in the file.
    // The two limits below differ from it and are therefore stored.
    DataFileBuilder editor(kTypeEditorValues);
    // The position in the list is the key: a piece whose id is its theme's base plus 207 has index
    // 207 - 200 = 7 and costs element 7. All themes share this one list, so reordering it gives
    // pieces the wrong cost.
    editor.Floats(406, PieceCosts());
    editor.Floats(407, {2000});
    // The limits keep the same budget per cell: 2000 / (8 x 8) and 8000 / (16 x 16) both come to
    // 31.25. Setting either to 0 would lift the limit for that grid instead of forbidding all
    // pieces.
    editor.Floats(408, {8000});
    set.AddAsset(assetid::kEditorValues, "data\\editor.zdf", editor.Bytes());

    std::vector<uint8_t> font;
    // An empty file counts as a failure too, even if the read itself succeeds; otherwise a font
    // asset of no bytes would be packed and the fault would show only in the game.
    if (!datafmt::ReadWholeFile(kLetteringFont, font) || font.empty()) {
        std::fprintf(stderr, "mkcontent: cannot read the interface font %s\n", kLetteringFont);
        return false;
    }
    // Stored as it is: the game writes it out at every start, and inflating it cost more than
    // the rest of the start together.
    set.AddAsset(assetid::kInterfaceFont, "fonts\\interface.ttf", font, ContentSet::Storage::Stored);
    return true;
}

// Just before packing, so that every family's declarations are in.
FamilyRegistrar g_family(kStagePack - 5, "dictionary", WriteDictionary);

}  // namespace
}  // namespace mkcontent
