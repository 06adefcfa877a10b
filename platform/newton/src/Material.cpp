// Material groups and pairs, and the per-pair contact callbacks of a step.
#include "platform/newton/src/World.h"

using namespace Tk3D::Physics;

namespace Tk3D::Physics {

void MaterialTable::init(const Allocator* allocator)
{
    // The allocator goes in first because createGroup below already resizes the table. With
    // groupCount at 0 that call has nothing to carry over and leaves a 1 by 1 table.
    pairs.setAllocator(allocator);
    groupCount = 0;
    createGroup(); // the default group 0
}

int MaterialTable::createGroup()
{
    // groupCount stays the old width until the end, since the copy below needs both strides: a *
    // groupCount + b to read, a * n + b to write.
    const int n = groupCount + 1;
    // Grow the square table, keeping the pairs already set.
    pairs.resize(n * n);
    // Backwards, because an entry's new index is never below its old one. Going from 2 groups to
    // 3, (1, 1) moves from 3 to 4 before (1, 0) moves from 2 to 3; ascending order would overwrite
    // (1, 1) unread.
    for (int a = groupCount - 1; a >= 0; --a)
        for (int b = groupCount - 1; b >= 0; --b)
            pairs[a * n + b] = pairs[a * groupCount + b];
    // Fills the new column and row with default pairs, each holding its own row and column as ids,
    // so a pair without a registered order is never reported swapped. The last turn writes the
    // corner twice with equal values.
    for (int i = 0; i < n; ++i) {
        MaterialPair fresh;
        fresh.id0 = i;
        fresh.id1 = groupCount;
        pairs[i * n + groupCount] = fresh;
        fresh.id0 = groupCount;
        fresh.id1 = i;
        pairs[groupCount * n + i] = fresh;
    }
    groupCount = n;
    return n - 1;
}

void reportContacts(NewtonWorld& world)
{
    Array<Contact>& contacts = world.contacts;
    int kept = 0;
    // Moved only once one has been dropped: a contact copied onto itself would be read in wide loads
    // right after the narrow stores that filled it.
    auto keep = [&](int i) {
        if (i != kept)
            contacts[kept] = contacts[i];
        ++kept;
    };
    for (int first = 0; first < contacts.size();) {
        // A run is a stretch of neighbouring contacts with the same pair; begin and end are called
        // once per run, so a pair's contacts have to lie together.
        int last = first + 1;
        while (last < contacts.size() && contacts[last].pair == contacts[first].pair)
            ++last;
        const Contact& c = contacts[first];
        const MaterialPair& pair = world.materials.pair(c.body0->group, c.body1->group);
        bool keepPair = true;
        if (pair.process) {
            NewtonMaterial& material = world.material;
            material.pair = &pair;
            material.contact = nullptr;
            // Report body0 from group id0 of the pair as it was registered.
            material.swapped = c.body0->group != c.body1->group && c.body0->group != pair.id0;
            // If callbacks were registered for groups (1, 2) and body0 is of group 2, id0 is 1 and
            // the two bodies change places here.
            const NewtonBody* b0 = material.swapped ? c.body1 : c.body0;
            const NewtonBody* b1 = material.swapped ? c.body0 : c.body1;
            // A begin that returns 0 drops the whole run, and then neither process nor end is
            // called. A missing begin accepts it.
            keepPair = !pair.begin || pair.begin(&material, b0, b1) != 0;
            if (keepPair) {
                for (int i = first; i < last; ++i) {
                    material.contact = &contacts[i];
                    // Called before keep copies the contact down, so whatever the callback changed
                    // in it moves along. Writes go to kept, which never passes i, so contacts
                    // still to be visited are intact.
                    if (pair.process(&material, reinterpret_cast<const NewtonContact*>(&contacts[i])))
                        keep(i);
                }
                material.contact = nullptr;
                // Reached even when process rejected every contact of the run.
                if (pair.end)
                    pair.end(&material);
            }
        } else {
            for (int i = first; i < last; ++i)
                keep(i);
        }
        first = last;
    }
    // Cuts off the tail left by the compaction: with 5 contacts and the first 2 dropped, 2 to 4
    // now sit at 0 to 2 and the size becomes 3.
    contacts.resize(kept);
}

} // namespace Tk3D::Physics

namespace {

// The contact a call names, else the one being processed; null outside the process callback.
const Contact* contactOf(const NewtonMaterial* material, const NewtonContact* contact)
{
    return contact ? reinterpret_cast<const Contact*>(contact) : material->contact;
}

} // namespace

extern "C" {

int NewtonMaterialCreateGroupID(const NewtonWorld* world)
{
    return mut(world)->materials.createGroup();
}

void NewtonMaterialSetDefaultCollidable(const NewtonWorld* world, int id0, int id1, int state)
{
    // An id outside the table makes edit return without changing anything, here and in the setters
    // below.
    mut(world)->materials.edit(id0, id1, [&](MaterialPair& p) { p.collidable = state != 0; });
}

void NewtonMaterialSetDefaultFriction(const NewtonWorld* world, int id0, int id1, dFloat staticFriction,
                                      dFloat kineticFriction)
{
    mut(world)->materials.edit(id0, id1, [&](MaterialPair& p) {
        p.staticFriction = maxf(staticFriction, 0.0f);
        p.kineticFriction = maxf(kineticFriction, 0.0f);
    });
}

void NewtonMaterialSetDefaultElasticity(const NewtonWorld* world, int id0, int id1, dFloat elasticCoef)
{
    mut(world)->materials.edit(id0, id1, [&](MaterialPair& p) { p.elasticity = minf(maxf(elasticCoef, 0.0f), 1.0f); });
}

void NewtonMaterialSetCollisionCallback(const NewtonWorld* world, int id0, int id1, void* userData,
                                        NewtonContactBegin begin, NewtonContactProcess process, NewtonContactEnd end)
{
    mut(world)->materials.edit(id0, id1, [&](MaterialPair& p) {
        // Both mirrored entries get the same id order, which lets reportContacts tell from either
        // one whether the bodies are swapped.
        p.id0 = id0;
        p.id1 = id1;
        p.userData = userData;
        p.begin = begin;
        p.process = process;
        p.end = end;
    });
}

void* NewtonMaterialGetMaterialPairUserData(const NewtonMaterial* material)
{
    return material->pair->userData;
}

dFloat NewtonMaterialGetContactNormalSpeed(const NewtonMaterial* material, const NewtonContact* contact)
{
    const Contact* c = contactOf(material, contact);
    return c ? c->normalSpeed : 0.0f;
}

dFloat NewtonMaterialGetContactTangentSpeed(const NewtonMaterial* material, const NewtonContact* contact, int index)
{
    const Contact* c = contactOf(material, contact);
    // Only index 0 has a speed; any other index gives 0.
    return c && index == 0 ? c->tangentSpeed : 0.0f;
}

void NewtonMaterialGetContactPositionAndNormal(const NewtonMaterial* material, dFloat* position, dFloat* normal)
{
    const Contact* c = material->contact;
    store3(c ? c->point : Vec3(), position);
    // The normal is negated along with the swapped bodies, so it keeps its sense relative to the
    // order begin was given. Without a current contact, as in begin and end, both outputs come
    // from a default Vec3.
    store3(c ? (material->swapped ? -c->normal : c->normal) : Vec3(), normal);
}

} // extern "C"
