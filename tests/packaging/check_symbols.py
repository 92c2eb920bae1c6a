#!/usr/bin/env python3
"""Checks the dynamic symbols of the driver module and of the tag library.

The module must export exactly TamIFSetup, the 23 operations of DriverOps
and the queries beside them (ZorAreGetReason, ZorAreDocFlags,
ZorAreStatusName, ZorAreStatusText; ZorAreSetPassword; ZorAreImageCount,
ZorAreImageOpen), without a version node; inline
functions of the header (ZorArePlace) are no exports; the tag library exactly what zidezezn.h declares
(its operations and ZidezeznFileVersion), each under the version node
ZIDEZEZN_1, with the soname libzidezezn.so.1. The expected names come from
the headers, read through the preprocessor, so a declaration added without
its export (or an export without a declaration) is caught as well.

Usage: check_symbols.py NM READELF CC INCLUDE_DIR MODULE TAGLIB
"""
import re
import subprocess
import sys


def declarations(cc, include_dir, header):
    """Names of the functions and objects declared at file scope in header."""
    text = subprocess.run([cc, '-E', '-DZORARE_BUILD', '-DZIDEZEZN_BUILD', '-I', include_dir,
                           f'{include_dir}/{header}'], check=True, capture_output=True, text=True).stdout
    own, current = [], ''
    for line in text.splitlines():
        marker = re.match(r'# \d+ "([^"]*)"', line)
        if marker:
            current = marker.group(1)
        elif current.endswith('/' + header):
            own.append(line)
    text = '\n'.join(own)
    names, depth, chunk, chunks = set(), 0, '', []
    for ch in text:
        if ch == '{':
            depth += 1
        elif ch == '}':
            depth -= 1
        chunk += ch
        if ch == ';' and depth == 0:
            chunks.append(chunk.strip())
            chunk = ''
        elif ch == '}' and depth == 0 and not re.match(r'(typedef|struct|enum|union)\b', chunk.strip()):
            chunk = ''  # an inline function's definition: nothing to export
    for decl in chunks:
        if decl.startswith('typedef'):
            continue
        decl = re.sub(r'__attribute__\s*\(\(.*?\)\)', '', decl)
        match = re.search(r'\b(\w+)\s*(\(|\[)', decl)
        if match:
            names.add(match.group(1))
    return names, text


def dynamic_symbols(nm, path):
    """(name, version) of every defined dynamic symbol; version nodes as (node, 'node')."""
    out = subprocess.run([nm, '-D', '--defined-only', path], check=True, capture_output=True, text=True).stdout
    symbols = set()
    for line in out.splitlines():
        fields = line.split()
        if len(fields) < 2:
            continue
        kind, name = fields[-2], fields[-1]
        if kind == 'A':
            symbols.add((name, 'node'))
            continue
        base, _, version = name.partition('@')
        symbols.add((base, version.lstrip('@')))
    return symbols


def soname(readelf, path):
    out = subprocess.run([readelf, '-d', path], check=True, capture_output=True, text=True).stdout
    match = re.search(r'\(SONAME\)\s+Library soname: \[([^\]]*)\]', out)
    return match.group(1) if match else None


def compare(what, found, expected):
    def show(symbol):
        name, version = symbol
        return f'version node {name}' if version == 'node' else f'{name}@{version}' if version else name

    missing, extra = sorted(expected - found), sorted(found - expected)
    for symbol in missing:
        print(f'{what}: missing {show(symbol)}')
    for symbol in extra:
        print(f'{what}: not expected {show(symbol)}')
    if not missing and not extra:
        print(f'{what}: {len(found)} symbols as expected')
    return not missing and not extra


def main():
    nm, readelf, cc, include_dir, module, taglib = sys.argv[1:7]
    ok = True

    exported, text = declarations(cc, include_dir, 'zorare.h')
    ops = re.search(r'struct DriverOps\s*\{(.*?)\}', text, re.S)
    slots = re.findall(r'\(\s*\*\s*(\w+)\s*\)', ops.group(1)) if ops else []
    beside = {'ZorAreGetReason', 'ZorAreDocFlags', 'ZorAreStatusName', 'ZorAreStatusText',
              'ZorAreImageCount', 'ZorAreImageOpen'}
    beside |= {'ZorAreSetPassword'}  # encrypted documents
    if len(slots) != 23 or exported != set(slots) | {'TamIFSetup'} | beside:
        print(f'zorare.h: declares {sorted(exported)}, DriverOps holds {slots}: '
              f'expected TamIFSetup, 23 slots and {sorted(beside)}')
        ok = False
    ok &= compare('ZORARE.TMJ', dynamic_symbols(nm, module), {(name, '') for name in exported})
    if soname(readelf, module) is not None:
        print('ZORARE.TMJ: a module has no soname')
        ok = False

    declared, _ = declarations(cc, include_dir, 'zidezezn.h')
    if 'ZidezeznFileVersion' not in declared or 'TagCreate' not in declared:
        print(f'zidezezn.h: declarations not understood: {sorted(declared)}')
        ok = False
    expected = {(name, 'ZIDEZEZN_1') for name in declared} | {('ZIDEZEZN_1', 'node')}
    ok &= compare('libzidezezn', dynamic_symbols(nm, taglib), expected)
    name = soname(readelf, taglib)
    if name != 'libzidezezn.so.1':
        print(f'libzidezezn: soname {name}, expected libzidezezn.so.1')
        ok = False
    return 0 if ok else 1


if __name__ == '__main__':
    sys.exit(main())
