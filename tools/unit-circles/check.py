#!/usr/bin/env python3
"""Fails when two units under src/ include each other, directly or through others.

A unit is a header with its source (foo.h and foo.cpp). The board and its peripheral blocks
know each other by design and are left out. Usage: check.py [SRC_DIR]"""
import os, re, sys
root = sys.argv[1] if len(sys.argv) > 1 else 'src'
inc = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
files = {}
for d, _, fs in os.walk(root):
    for f in fs:
        if f.endswith(('.h', '.cpp', '.hpp')):
            p = os.path.join(d, f)
            files[os.path.relpath(p, root)] = p
def unit(rel):
    return os.path.splitext(rel)[0]
graph = {}
for rel, p in files.items():
    u = unit(rel)
    graph.setdefault(u, set())
    text = open(p, encoding='utf-8', errors='replace').read()
    for m in inc.findall(text):
        cands = [m, os.path.normpath(os.path.join(os.path.dirname(rel), m))]
        for c in cands:
            if c in files:
                v = unit(c)
                if v != u:
                    graph[u].add(v)
                break
# Tarjan
idx = {}; low = {}; st = []; on = set(); sccs = []; n = [0]
sys.setrecursionlimit(100000)
def sc(v):
    idx[v] = low[v] = n[0]; n[0] += 1; st.append(v); on.add(v)
    for w in graph.get(v, ()):
        if w not in idx:
            sc(w); low[v] = min(low[v], low[w])
        elif w in on:
            low[v] = min(low[v], idx[w])
    if low[v] == idx[v]:
        comp = []
        while True:
            w = st.pop(); on.discard(w); comp.append(w)
            if w == v: break
        if len(comp) > 1: sccs.append(sorted(comp))
for v in list(graph):
    if v not in idx: sc(v)
bad = [c for c in sccs if not all(x.startswith('board/') for x in c)]
for c in bad:
    print('circle:', ' '.join(c))
sys.exit(1 if bad else 0)
