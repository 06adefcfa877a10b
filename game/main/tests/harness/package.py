"""The items of a data package (.tpk), read as the checks of the shipped game need them: each
item's name, size and first four bytes. Every count and offset is checked against the file.

Layout: a header of the record count and the directory's offset (32 bytes at least); the directory
holds 20 bytes a record (id, offset, size, ...); record 0 is the name table: (id, NUL-ended name,
padded to 4 bytes) entries, ending with id 0.
"""
from __future__ import annotations

import struct
from dataclasses import dataclass
from pathlib import Path


class PackageError(ValueError):
    pass


@dataclass(frozen=True)
class Item:
    name: str
    size: int
    head: bytes  # the first four bytes (fewer for a shorter item)


def package_items(data: bytes) -> list[Item]:
    if len(data) < 32:
        raise PackageError("no header")
    count, directory = struct.unpack_from("<II", data, 0)
    if directory + 20 * count > len(data):
        raise PackageError("the directory lies outside the file")
    records: dict[int, tuple[int, int]] = {}
    for i in range(count):
        ident, offset, size = struct.unpack_from("<iIi", data, directory + 20 * i)
        records[ident] = (offset, size)
    if 0 not in records:
        raise PackageError("no name table")
    offset, size = records[0]
    if size < 0 or offset + size > len(data):
        raise PackageError("the name table lies outside the file")
    table = data[offset:offset + size]
    items: list[Item] = []
    at = 0
    while at + 4 <= len(table):
        (ident,) = struct.unpack_from("<I", table, at)
        if ident == 0:
            break
        end = table.find(b"\0", at + 4)
        if end < 0:
            raise PackageError("a name without its end")
        name = table[at + 4:end].decode("latin-1")
        at = (end + 4) & ~3
        item_offset, item_size = records.get(ident, (0, -1))
        if item_size > 0 and item_offset + item_size > len(data):
            raise PackageError(f"item {name} lies outside the file")
        head = data[item_offset:item_offset + min(4, item_size)] if item_size >= 4 else b""
        items.append(Item(name, item_size, head))
    return items


def read_package(path: Path) -> list[Item]:
    try:
        return package_items(path.read_bytes())
    except PackageError as e:
        raise PackageError(f"cannot read the package {path}: {e}") from None
