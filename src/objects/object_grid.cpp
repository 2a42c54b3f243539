/*
 * Keeps one intrusive doubly linked list per cell of an n x n grid, threaded through each object's
 * own node, so filing and moving an object allocate nothing. The grid writes its pointer and the
 * cell back into the object, and unlink later uses that cell to find the list head. Objects with
 * the special flag also go into a plain vector. The destructor and remove take objects out without
 * deleting them, since the grid does not own them.
 */
#include "objects/object_grid.h"

#include <algorithm>
#include <cmath>

ObjectGrid::ObjectGrid(int cellsPerSide)
    : m_cells(std::max(cellsPerSide, 1)), m_heads(static_cast<size_t>(m_cells) * static_cast<size_t>(m_cells), nullptr)
{
}

ObjectGrid::~ObjectGrid()
{
    for (ObjectListNode*& head : m_heads) {
        while (head) {
            ObjectListNode* node = head;
            head = node->next;
            node->next = nullptr;
            node->previous = nullptr;
            // Objects outlive the grid, so each is marked as filed nowhere.
            node->owner->m_grid = nullptr;
            node->owner->m_cell = -1;
        }
    }
}

int ObjectGrid::cellOf(float x, float z) const
{
    // Truncation toward zero as the cell rule says, then clamped: an object
    // at -5 or beyond the far edge stands in the edge cell, not outside.
    auto clampIndex = [this](float v) {
        if (!(v > 0.0f)) return 0; // negatives and NaN
        if (v >= static_cast<float>(m_cells)) return m_cells - 1;
        return std::min(static_cast<int>(v), m_cells - 1);
    };
    // Rows run along z: with 4 cells per side, (2.7, 1.2) gives 1 * 4 + 2 = 6, and (-5, 9) gives 3
    // * 4 + 0 = 12.
    return clampIndex(z) * m_cells + clampIndex(x);
}

void ObjectGrid::file(SceneObject& object)
{
    int cell = cellOf(object.position[0], object.position[2]);
    if (object.m_grid == this && object.m_cell == cell) return;
    if (object.m_grid == this)
        unlink(object);
    else if (object.m_grid)
        object.m_grid->remove(object);
    ObjectListNode& node = object.m_node;
    node.previous = nullptr;
    node.next = m_heads[static_cast<size_t>(cell)];
    if (node.next) node.next->previous = &node;
    m_heads[static_cast<size_t>(cell)] = &node;
    object.m_grid = this;
    object.m_cell = cell;
    // m_everFiled makes this happen once per object, so refiling after a move never adds a
    // duplicate.
    if (!object.m_everFiled) {
        object.m_everFiled = true;
        if (object.flags & SceneObject::kSpecialFlag) m_special.push_back(&object);
    }
}

void ObjectGrid::remove(SceneObject& object)
{
    if (object.m_grid != this) return;
    unlink(object);
    // Any entry the object has leaves the special list too, so the list never names an object this
    // grid no longer files.
    m_special.erase(std::remove(m_special.begin(), m_special.end(), &object), m_special.end());
}

void ObjectGrid::unlink(SceneObject& object)
{
    ObjectListNode& node = object.m_node;
    if (node.previous)
        node.previous->next = node.next;
    else
        m_heads[static_cast<size_t>(object.m_cell)] = node.next;
    if (node.next) node.next->previous = node.previous;
    node.next = nullptr;
    node.previous = nullptr;
    object.m_grid = nullptr;
    object.m_cell = -1;
}

std::vector<SceneObject*> ObjectGrid::objectsIn(int cell) const
{
    std::vector<SceneObject*> objects;
    if (cell < 0 || static_cast<size_t>(cell) >= m_heads.size()) return objects;
    for (ObjectListNode* node = m_heads[static_cast<size_t>(cell)]; node; node = node->next)
        objects.push_back(node->owner);
    return objects;
}
