/*
 * Turns parsed scene records into stable text that tests can compare as a string. dumpRecords
 * lends the records to a CDumper, whose dump walks the object table in index order through line
 * and then prints the scene's own lists. line picks the formatter by entry kind, and the
 * formatters share value, entry and list for their references. A reference to another entry is
 * printed as "#n" and never followed, so shared entries appear once and cycles cannot loop.
 * Literals are read back from the file bytes through their offsets.
 */
#include "engine/scenefile/tests/SceneDump.h"

#include <cstdio>
#include <sstream>

#include "engine/scenefile/SceneFormat.h"

namespace Tk3D::SceneFile::Testing {

namespace {

// "%g" keeps six significant digits and drops trailing zeros, so 100.0f gives "100" and 0.1f gives
// "0.1" although the float is not exactly that. Values that differ only beyond the sixth digit
// look the same in a dump.
std::string number(float v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", double(v));
    return text;
}

// The index is a position in the object table, the same number that starts the line of that entry
// in the dump.
std::string entry(int32_t index)
{
    return index == kNoEntry ? std::string("-") : "#" + std::to_string(index);
}

// Missing entries keep their place as "-": bones with entry 1 and an empty slot give "[#1,-]". An
// empty list gives "[]".
std::string list(const std::vector<int32_t>& entries)
{
    std::string text = "[";
    for (std::size_t i = 0; i < entries.size(); ++i)
        text += (i ? "," : "") + entry(entries[i]);
    return text + "]";
}

// Keeps only a reference to the records, so they must outlive the dumper.
class CDumper {
public:
    explicit CDumper(const SceneRecords& r) : m_r(r) {}

    // The form of the reference is settled first; `type` matters only for a literal, because the
    // literal's bytes do not say how to read them. The caller must therefore pass the type that
    // belongs to the slot.
    std::string value(const ValueRef& ref, ValueType type) const
    {
        switch (ref.form) {
        case ValueRef::Form::None:
            return "-";
        case ValueRef::Form::Mismatch:
            // Kept apart from "-" so that a reference of the wrong type does not look like an
            // absent one.
            return "x";
        case ValueRef::Form::Entry:
            return entry(ref.entry);
        case ValueRef::Form::MatrixConstant:
            // Only the first float of the matrix is printed, so an identity matrix shows as
            // "VALU(1)" and a difference in the other elements does not show.
            return "VALU(" + number(m_r.read<float>(ref.literalOffset)) + ")";
        case ValueRef::Form::Literal:
            break;
        }
        switch (type) {
        case ValueType::Float:
            return number(m_r.read<float>(ref.literalOffset));
        case ValueType::U32:
            return std::to_string(m_r.read<uint32_t>(ref.literalOffset));
        case ValueType::Bool:
            return m_r.readBool(ref.literalOffset) ? "true" : "false";
        // Three floats in a row, at byte offsets 0, 4 and 8 from the literal.
        case ValueType::Vector3: {
            return "(" + number(m_r.read<float>(ref.literalOffset)) + "," +
                   number(m_r.read<float>(ref.literalOffset + 4)) + "," +
                   number(m_r.read<float>(ref.literalOffset + 8)) + ")";
        }
        default:
            // Larger literals show only their type name, such as "matrix" or "quaternion". The
            // dump proves that one is there, not what it holds.
            return std::string(valueTypeName(type));
        }
    }

    // The part common to all nodes. It starts with a space so that it can follow any body; with
    // default values it reads " T=matrix M=0,0,0,0 V=true".
    std::string tail(const NodeRecord& node) const
    {
        std::string text = " T=" + value(node.transform, ValueType::Matrix) + " M=";
        for (std::size_t i = 0; i < 4; ++i)
            text += (i ? "," : "") + value(node.masks[i], ValueType::U32);
        return text + " V=" + value(node.visible, ValueType::Bool);
    }

    std::string refs(const std::vector<ValueRef>& values, ValueType type) const
    {
        std::string text;
        for (const ValueRef& v : values)
            text += " " + value(v, type);
        return text;
    }

    // The body is a variant and get_if gives null for every alternative but the one held, so at
    // most one branch prints. A node whose body matches none of them shows just its tag, name and
    // tail.
    std::string node(const NodeRecord& n) const
    {
        std::ostringstream out;
        out << "node " << tagText(n.tag) << " \"" << n.name << "\"";
        if (const auto* g = std::get_if<GroupBody>(&n.body))
            out << " children=" << list(g->children) << " bounds=" << value(g->bounds, ValueType::Box);
        else if (const auto* m = std::get_if<ModelGroupBody>(&n.body))
            out << " data=" << entry(m->data) << " collision=" << entry(m->collisionData)
                << " materials=" << list(m->materials) << " children=" << list(m->children);
        else if (const auto* s = std::get_if<SkinBody>(&n.body))
            out << " materials=" << list(s->materials) << " bones=" << list(s->bones) << " mesh=" << entry(s->mesh);
        else if (const auto* c = std::get_if<CameraBody>(&n.body))
            out << " fov=" << value(c->fov, ValueType::Float) << " mode=" << c->fovMode
                << " near=" << value(c->nearPlane, ValueType::Float) << " far=" << value(c->farPlane, ValueType::Float);
        else if (const auto* l = std::get_if<LightBody>(&n.body)) {
            // One body type serves all light kinds, so the tag decides how many value slots count:
            // 3 for directional, 5 for point, otherwise 8. Unused slots are not printed.
            const int count = n.tag == Tag::DirectionalLight ? 3 : n.tag == Tag::PointLight ? 5 : 8;
            out << " values=";
            // Slots 0 to 4 are vectors and 5 to 7 are floats, so only a light with 8 values
            // reaches the floats.
            for (int i = 0; i < count; ++i)
                out << (i ? "," : "")
                    << value(l->values[std::size_t(i)], i < 5 ? ValueType::Vector3 : ValueType::Float);
            out << " lit=" << list(l->litNodes);
        } else if (const auto* snd = std::get_if<SoundBody>(&n.body)) {
            out << " sound=" << entry(snd->sound) << " loop=" << snd->looping << " values=";
            for (std::size_t i = 0; i < snd->values.size(); ++i)
                out << (i ? "," : "") << value(snd->values[i], ValueType::Float);
        } else if (const auto* p = std::get_if<PolylineBody>(&n.body)) {
            // Point coordinates are left out: a closed line of one point gives "[closed 1]".
            out << " polylines=";
            for (const Polyline& line : p->polylines)
                out << "[" << (line.closed ? "closed " : "open ") << line.pointCount << "]";
        } else if (const auto* x = std::get_if<ExternalSceneBody>(&n.body))
            out << " file=\"" << x->resourceName << "\"";
        out << tail(n);
        return out.str();
    }

    // The meaning of `inputs` depends on the tag, so each branch reads only the slots its tag
    // fills, with the type each slot has. A tag without a branch prints just tag and type.
    std::string valueRecord(const ValueRecord& v) const
    {
        std::ostringstream out;
        out << "value " << tagText(v.tag) << " " << valueTypeName(v.type);
        if (v.tag == Tag::Alpha)
            out << " duration=" << v.duration;
        else if (v.tag == Tag::Path)
            out << " input=" << value(v.inputs[0], ValueType::Float) << " path=" << entry(v.path);
        else if (v.tag == Tag::Convert3D2D)
            out << " source=" << value(v.inputs[0], ValueType::Matrix);
        else if (v.tag == Tag::PRSTransform)
            out << " P=" << value(v.inputs[0], ValueType::Vector3) << " R=" << value(v.inputs[1], ValueType::Quaternion)
                << " S=" << value(v.inputs[2], ValueType::Vector3) << " Sh=" << value(v.inputs[3], ValueType::Vector3);
        else if (v.tag == Tag::MatrixProduct)
            out << " left=" << value(v.inputs[0], ValueType::Matrix)
                << " right=" << value(v.inputs[1], ValueType::Matrix);
        else if (v.tag == Tag::Material) {
            // The first four inputs are vectors, the last two floats.
            for (std::size_t i = 0; i < 6; ++i)
                out << " " << value(v.inputs[i], i < 4 ? ValueType::Vector3 : ValueType::Float);
        }
        return out.str();
    }

    // Pairs keep the order they have in the records and are not merged, so names that differ only
    // in case both show: "{Door=#1;DOOR=#2;}". Each pair ends in ";", the last one too.
    std::string named(const std::vector<NamedValue>& values, ValueType type) const
    {
        std::string text = "{";
        for (const NamedValue& v : values)
            text += std::string(v.name) + "=" + value(v.value, type) + ";";
        return text + "}";
    }

    // For lists that hold table entries directly, so no value type is needed. A name without an
    // entry still shows, as in "{none=-;}".
    std::string named(const std::vector<NamedRef>& refs) const
    {
        std::string text = "{";
        for (const NamedRef& r : refs)
            text += std::string(r.name) + "=" + entry(r.entry) + ";";
        return text + "}";
    }

    // Prints every list even when empty, as "{}", so lists that an older file version lacks still
    // have a fixed place in the line.
    std::string material(const Material2Record& m) const
    {
        std::ostringstream out;
        out << "material maps=" << named(m.textureMaps) << " mat=" << value(m.material, ValueType::Material)
            << " flat=" << value(m.lightingFlatness, ValueType::Float) << " settings=" << m.settings[0] << ","
            << m.settings[1] << "," << m.settings[2] << "," << m.settings[3]
            << " v4=" << named(m.vector4s, ValueType::Vector4) << " v3=" << named(m.vector3s, ValueType::Vector3)
            << " mx=" << named(m.matrices, ValueType::Matrix) << " f=" << named(m.floats, ValueType::Float)
            << " tex=" << named(m.textures) << " effect=" << entry(m.effect);
        return out.str();
    }

    // `index` counts entries of all kinds together, while e.record counts within the vector of
    // that one kind. The two numbers must not be swapped.
    std::string line(std::size_t index) const
    {
        const TableEntry& e = m_r.table[index];
        switch (e.kind) {
        case EntryKind::Scene:
            // The scene's content sits outside the table's record vectors, so dump prints it after
            // the table.
            return "scene";
        case EntryKind::Node:
            return node(m_r.nodes[e.record]);
        case EntryKind::Value:
            return valueRecord(m_r.values[e.record]);
        case EntryKind::Path: {
            const PathRecord& p = m_r.paths[e.record];
            return std::string("path ") + valueTypeName(p.keyType) + " keys=" + std::to_string(p.keyCount);
        }
        case EntryKind::DataBlock:
            return "block size=" + std::to_string(m_r.dataBlocks[e.record].size);
        case EntryKind::CollisionData:
            return "collision block=" + entry(m_r.collisionData[e.record].dataBlock);
        case EntryKind::ModelGroupData: {
            const ModelGroupDataRecord& d = m_r.modelGroupData[e.record];
            std::string text = "modeldata format=" + std::to_string(d.format) + " source=" + entry(d.source) +
                               " subsets=";
            // "map=" is the number of materials the subset maps, not the mapped indices.
            for (const ModelGroupSubset& s : d.subsets)
                text += "[" + entry(s.dataBlock) + " map=" + std::to_string(s.materialCount) + "]";
            return text;
        }
        case EntryKind::TextureMap: {
            const TextureMapRecord& t = m_r.textureMaps[e.record];
            std::string text = "texmap sampler=";
            for (std::size_t i = 0; i < 6; ++i)
                text += (i ? "," : "") + std::to_string(t.sampler[i]);
            return text + " transform=" + value(t.coordTransform, ValueType::Matrix) +
                   " source=" + std::to_string(t.coordSource) + " texture=" + entry(t.texture);
        }
        case EntryKind::Resource: {
            const ResourceRecord& r = m_r.resources[e.record];
            // The kind's numeric value indexes this array directly, so the words must stay in the
            // order of the enumeration, and a new kind needs a word here.
            constexpr const char* kinds[] = {"texture", "effect", "sound"};
            return std::string(kinds[unsigned(r.kind)]) + " \"" + std::string(r.name) + "\"";
        }
        case EntryKind::Material2:
            return material(m_r.materials[e.record]);
        }
        // Every case returns, so only a kind without a case gets here.
        return "?";
    }

    std::string dump() const
    {
        std::ostringstream out;
        out << "version " << m_r.version << "\n";
        // The printed number is the one that references use, so "#3" anywhere in the dump can be
        // looked up at the line starting with "#3".
        for (std::size_t i = 0; i < m_r.table.size(); ++i)
            out << "#" << i << " " << line(i) << "\n";
        const SceneBody& s = m_r.scene;
        out << "scene T=" << value(s.transform, ValueType::Matrix) << " M=";
        for (std::size_t i = 0; i < 4; ++i)
            out << (i ? "," : "") << value(s.masks[i], ValueType::U32);
        out << " children=" << list(s.children) << "\n";
        // These three lists and the time have a line even when empty. Animation objects,
        // animations and node sets have one line per element and so vanish when there are none.
        out << "nodes " << named(s.namedNodes) << "\n";
        out << "maps " << named(s.namedTextureMaps) << "\n";
        out << "materials " << named(s.namedMaterials) << "\n";
        out << "time " << value(s.time, ValueType::Float) << "\n";
        for (const AnimationObject& a : s.animationObjects)
            out << "animobject " << value(a.values[0], ValueType::Vector3) << " "
                << value(a.values[1], ValueType::Quaternion) << " " << value(a.values[2], ValueType::Vector3) << " "
                << value(a.values[3], ValueType::Vector3) << "\n";
        for (const NamedAnimation& a : s.namedAnimations)
            out << "animation " << a.name << " " << number(a.begin) << " " << number(a.end) << "\n";
        for (const NamedNodeSet& set : s.nodeSets)
            out << "set " << set.name << " " << list(set.nodes) << "\n";
        // The flag tells a file without a text field from one with an empty text, which prints as
        // text "".
        if (s.hasText)
            out << "text \"" << s.text << "\"\n";
        return out.str();
    }

private:
    const SceneRecords& m_r;
};

} // namespace

std::string dumpRecords(const SceneRecords& records)
{
    // The temporary dumper lives until the end of this statement, and the string it returns owns
    // its characters.
    return CDumper(records).dump();
}

} // namespace Tk3D::SceneFile::Testing
