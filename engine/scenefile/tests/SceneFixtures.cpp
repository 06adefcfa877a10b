/*
 * Builds scene files in memory for a chosen format version, together with the dump that the full
 * one must produce. writeFullScene and expectedFullSceneDump are a pair: table entries are
 * numbered in the order they are written, so adding, moving or making one conditional in the first
 * changes the indices the second must count. The version tests in both have to agree as well. The
 * names shared by the fixtures are addressed by their position in kFixtureNames.
 */
#include "engine/scenefile/tests/SceneFixtures.h"

#include "engine/scenefile/tests/SceneWriter.h"

namespace Tk3D::SceneFile::Testing {

// Positions matter: nameOffset(0) is the external scene, 1 the texture, 2 the effect and 3 the
// sound.
const std::vector<std::string> kFixtureNames = {"room.scn", "wood.dds", "table.fx", "click.wav"};

std::vector<uint8_t> writeEmptyScene(int32_t version)
{
    CSceneWriter w(version);
    w.sceneHead();
    w.i32(0); // children
    w.emptySceneTail();
    return w.bytes();
}

// Objects are written depth first, each at its first use, and take the next table number there;
// later uses are back references. Up to entry 9 the numbers are the same for all versions, which
// is why they appear as plain constants.
std::vector<uint8_t> writeFullScene(int32_t version)
{
    CSceneWriter w(version, kFixtureNames);
    const uint8_t block[5] = {1, 2, 3, 4, 5};
    w.sceneHead();
    // Root, Table, Click, Spot, Rail, Body and Other. The camera counts under Root, not here.
    w.i32(7); // children

    // #1 group with a camera child and a PRST transform
    w.beginNode("Root", "GROU");
    // Two slots, the camera and a null, but the expected list is "[#2]" because the null is
    // dropped.
    w.i32(2);
    // #2 camera with a PATH field of view
    w.beginNode("Cam", "CAME");
    w.newRef(); // #3 PATH float
    w.tag("PATH");
    w.literalFloat(0); // input
    w.newRef();        // #4 path
    // Two keys of two floats each: 0.5 at time 0 and 1 at time 1.
    w.u32(2).floats({0, 0.5f, 1, 1.0f});
    w.u32(1); // FOV mode
    w.literalFloat(1).literalFloat(100);
    w.plainTail();
    w.null(); // null child, skipped
    if (version >= 18)
        w.literal().floats({-1, -1, -1, 1, 1, 1});
    w.newRef(); // #5 PRST transform
    w.tag("PRST");
    w.literalVector3(1, 2, 3).literal().floats({0, 0, 0, 1}).literalVector3(1, 1, 1).literalVector3(0, 0, 0);
    // The transform is not the default one, so the tail is written by hand: four masks, then
    // visibility.
    for (int i = 0; i < 4; ++i)
        w.literalU32(1);
    w.literalBool(false);

    // #6 model group with data, collision data and one material
    w.beginNode("Table", "MGRO");
    w.newRef(); // #7 model-group data
    w.newRef(); // #8 source block
    w.dataBlock(block, 5);
    w.u32(1);
    w.newRef(); // #9 subset block
    w.dataBlock(block, 3);
    w.identity();
    // A material map of two entries, 0 and 1, which the dump shows as "map=2".
    w.u32(2).u32(0).u32(1);
    // Below version 15 this entry is absent and all later ones move down by one: the material is
    // #11 with it and #10 without.
    if (version >= 15) {
        w.newRef(); // #10 collision data
        // Collision data shares the subset's block, so it adds one table entry and not two.
        w.backRef(9);
    }
    w.u32(1);
    // Kept because the number varies with the version and is needed again for the skinned model
    // and for "felt".
    const int32_t materialIndex = w.newRef(); // material
    // its texture map comes first in its body
    w.i32(1).string("diffuse");
    const int32_t mapIndex = w.newRef();
    w.u32(2).u32(2).u32(2).u32(1).u32(1).u32(0);
    // This reference takes no table number, so the texture directly follows its map in the
    // numbering.
    w.unindexedRef().tag("VALU").identity();
    w.u32(0);
    w.newRef(); // texture
    w.i32(w.nameOffset(1));
    // Four groups of four floats and a single one, 17 in all.
    w.literal().floats({1, 1, 1, 1, 0.5f, 0.5f, 0.5f, 1, 0, 0, 0, 1, 0, 0, 0, 1, 8});
    w.literalFloat(0.25f);
    w.u32(1).u32(2).u32(3).u32(1);
    if (version >= 12) {
        w.i32(1).string("tint").literal().floats({1, 2, 3, 4});
        w.i32(1).string("dir").literalVector3(0, 1, 0);
        w.i32(1).string("gone").null();
    }
    if (version >= 13) {
        w.i32(1).string("shine").literalFloat(2);
        w.i32(2).string("detail");
        // Names the same file as the diffuse texture but as a new reference, so it gets an entry
        // of its own.
        w.newRef();
        w.i32(w.nameOffset(1));
        w.string("none").null();
    }
    // The effect exists from version 12 but is written after the version 13 lists: it is #13 in
    // version 12 and #14 in version 13, where "detail" takes #13.
    if (version >= 12) {
        w.newRef();
        w.i32(w.nameOffset(2));
    }
    w.i32(0); // no children
    w.plainTail();

    // sound with an ALPH volume
    w.beginNode("Click", "SND3");
    w.newRef();
    w.i32(w.nameOffset(3));
    w.u8(0); // not looping, leaves the next word unaligned
    w.newRef();
    w.tag("ALPH").i32(500);
    w.literalFloat(2);
    // The reader must step over this value; the dump shows the same five values in every version.
    if (version <= 13)
        w.literalFloat(9); // obsolete field
    w.literalFloat(0.5f).literalFloat(1).literalFloat(0.75f);
    w.plainTail();

    // spot light lighting the table, a null lit node skipped
    w.beginNode("Spot", "SLIG");
    // The x components run from 0 to 4, so vectors read in the wrong order would show.
    for (int i = 0; i < 5; ++i)
        w.literalVector3(float(i), 0, 0);
    w.literalFloat(0.1f).literalFloat(0.2f).literalFloat(0.3f);
    w.i32(2).backRef(6).null();
    w.plainTail();

    // polylines
    w.beginNode("Rail", "3DPA");
    w.u32(2).u32(1).u32(1).floats({0, 0, 0}).u32(0).u32(0);
    w.plainTail();

    // skinned model with one material (back reference), two bone slots, no mesh
    w.beginNode("Body", "SKIN");
    w.u32(1).backRef(materialIndex);
    // Unlike null children and lit nodes, a null bone keeps its slot: "[#1,-]".
    w.u32(2).backRef(1).null();
    w.null();
    w.plainTail();

    // external scene
    w.beginNode("Other", "XREF");
    w.u32(uint32_t(w.nameOffset(0)));
    w.plainTail();

    // named nodes (Door and DOOR), named texture map
    w.i32(2).string("Door").backRef(1).string("DOOR").backRef(2);
    w.i32(1).string("wood").backRef(mapIndex);
    if (version >= 16)
        w.i32(1).string("felt").backRef(materialIndex);
    // time: an ALPH record
    w.newRef();
    w.tag("ALPH").i32(1000);
    // one animation object
    w.u32(1).null().null().null().null();
    w.i32(1).string("break").f32(0).f32(2.5f);
    // "balls" declares two nodes, one null, and is expected as "[#1]". "Balls" must remain a
    // separate set.
    if (version >= 17)
        w.i32(2).string("balls").i32(2).backRef(1).null().string("Balls").i32(1).backRef(2);
    if (version >= 19)
        w.string("hello");
    return w.bytes();
}

std::string expectedFullSceneDump(int32_t v)
{
    // Picks the text for versions from `first` on, otherwise `before`: at(18, "box") gives "box"
    // for version 18 and "-" for 17.
    const auto at = [v](int32_t first, const std::string& then, const std::string& before = "-") {
        return v >= first ? then : before;
    };
    // Table indices shift where a version leaves a record out.
    int32_t next = 11;
    const bool collision = v >= 15;
    if (!collision)
        next = 10;
    const int32_t material = next;
    const int32_t map = next + 1;
    const int32_t texture = next + 2;
    // From here each `after++` takes the next number, so these declarations must stay in file
    // order. For version 19: detail 14, effect 15, click 16, and so on up to time 23. An absent
    // entry gets -1 and uses up no number.
    int32_t after = next + 3;
    const int32_t detail = v >= 13 ? after++ : -1;
    const int32_t effect = v >= 12 ? after++ : -1;
    const int32_t click = after++;
    const int32_t wave = after++;
    const int32_t alpha = after++;
    const int32_t spot = after++;
    const int32_t rail = after++;
    const int32_t body = after++;
    const int32_t other = after++;
    const int32_t time = after++;
    const auto e = [](int32_t i) { return i < 0 ? std::string("-") : "#" + std::to_string(i); };
    // What plainTail must read back as; Root has its own tail instead.
    const std::string tail = " T=matrix M=0,0,0,0 V=true";
    std::string d = "version " + std::to_string(v) + "\n";
    d += "#0 scene\n";
    d += "#1 node GROU \"Root\" children=[#2] bounds=" + at(18, "box") + " T=#5 M=1,1,1,1 V=false\n";
    d += "#2 node CAME \"Cam\" fov=#3 mode=1 near=1 far=100" + tail + "\n";
    d += "#3 value PATH float input=0 path=#4\n";
    d += "#4 path float keys=2\n";
    d += "#5 value PRST matrix P=(1,2,3) R=quaternion S=(1,1,1) Sh=(0,0,0)\n";
    d += "#6 node MGRO \"Table\" data=#7 collision=" + at(15, "#10") + " materials=[" + e(material) + "] children=[]" +
         tail + "\n";
    // The format number follows the file version; it is not written in the data itself.
    d += "#7 modeldata format=" + std::to_string(v) + " source=#8 subsets=[#9 map=2]\n";
    d += "#8 block size=5\n";
    d += "#9 block size=3\n";
    if (collision)
        d += "#10 collision block=#9\n";
    d += e(material) + " material maps={diffuse=" + e(map) +
         ";} mat=material flat=0.25 settings=1,2,3,1 v4=" + at(12, "{tint=vector4;}", "{}") +
         " v3=" + at(12, "{dir=(0,1,0);}", "{}") + " mx=" + at(12, "{gone=-;}", "{}") +
         " f=" + at(13, "{shine=2;}", "{}") + " tex=" + at(13, "{detail=" + e(detail) + ";none=-;}", "{}") +
         " effect=" + e(effect) + "\n";
    d += e(map) + " texmap sampler=2,2,2,1,1,0 transform=VALU(1) source=0 texture=" + e(texture) + "\n";
    d += e(texture) + " texture \"wood.dds\"\n";
    if (v >= 13)
        d += e(detail) + " texture \"wood.dds\"\n";
    if (v >= 12)
        d += e(effect) + " effect \"table.fx\"\n";
    d += e(click) + " node SND3 \"Click\" sound=" + e(wave) + " loop=0 values=" + e(alpha) + ",2,0.5,1,0.75" + tail +
         "\n";
    d += e(wave) + " sound \"click.wav\"\n";
    d += e(alpha) + " value ALPH float duration=500\n";
    d += e(spot) + " node SLIG \"Spot\" values=(0,0,0),(1,0,0),(2,0,0),(3,0,0),(4,0,0),0.1,0.2,0.3 lit=[#6]" + tail +
         "\n";
    d += e(rail) + " node 3DPA \"Rail\" polylines=[closed 1][open 0]" + tail + "\n";
    d += e(body) + " node SKIN \"Body\" materials=[" + e(material) + "] bones=[#1,-] mesh=-" + tail + "\n";
    d += e(other) + " node XREF \"Other\" file=\"room.scn\"" + tail + "\n";
    d += e(time) + " value ALPH float duration=1000\n";
    d += "scene T=matrix M=0,0,0,0 children=[#1,#6," + e(click) + "," + e(spot) + "," + e(rail) + "," + e(body) + "," +
         e(other) + "]\n";
    d += "nodes {Door=#1;DOOR=#2;}\n";
    d += "maps {wood=" + e(map) + ";}\n";
    d += "materials " + at(16, "{felt=" + e(material) + ";}", "{}") + "\n";
    d += "time " + e(time) + "\n";
    d += "animobject - - - -\n";
    d += "animation break 0 2.5\n";
    if (v >= 17)
        d += "set balls [#1]\nset Balls [#2]\n";
    if (v >= 19)
        d += "text \"hello\"\n";
    return d;
}

} // namespace Tk3D::SceneFile::Testing
