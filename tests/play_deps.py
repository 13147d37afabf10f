#!/usr/bin/env python3
"""./quorvane.sh play installs enough to build what it builds, and nothing only the tests or the
browser version use. Run on the real scripts/deps.sh: tests/play_deps.py TMPDIR

- play's packages are among web's and test's, and none of them is a test or browser tool;
- a build configured with play's options has no test, benchmark or fuzz target and never looks
  for GoogleTest or Google Benchmark;
- every header directory and library that build compiles and links with belongs to one of
  play's packages or to a package they depend on.
"""
import glob
import os
import re
import shlex
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEPS = os.path.join(ROOT, 'scripts', 'deps.sh')

TEST_TOOLS = {'libgtest-dev', 'libgmock-dev', 'libbenchmark-dev', 'clang', 'clang-tidy',
              'clang-format', 'libclang-rt-14-dev', 'cppcheck', 'xvfb', 'xauth', 'sox',
              'chromium', 'chromium-driver'}
# What a need's list must not hold, and the lists it must be part of.
NOT_IN = {'play': TEST_TOOLS | {'emscripten', 'ffmpeg'}, 'web': TEST_TOOLS | {'ffmpeg'}}
WITHIN = [('play', 'web'), ('play', 'test'), ('web', 'test'), ('video', 'test')]
PLAY_TARGETS = {'quorvane', 'qv_assets', 'qv_example_media', 'qv_data'}

failures = []


def fail(msg):
    failures.append(msg)


def run(*cmd):
    return subprocess.run(cmd, check=True, capture_output=True, text=True).stdout


def listed(*needs):
    return set(run(DEPS, '--list', *needs).split())


def installed_closure(names):
    """names and every installed package they depend on, from dpkg's status file."""
    deps, provides = {}, {}
    with open('/var/lib/dpkg/status') as f:
        for stanza in f.read().split('\n\n'):
            fields = dict(re.findall(r'^([\w-]+): (.*)$', stanza, re.M))
            if 'install ok installed' not in fields.get('Status', ''):
                continue
            name = fields['Package']
            deps[name] = ','.join(fields.get(k, '') for k in ('Depends', 'Pre-Depends'))
            for p in fields.get('Provides', '').split(','):
                if p.strip():
                    provides.setdefault(p.split()[0], []).append(name)
    seen, todo = set(), list(names)
    while todo:
        name = todo.pop()
        if name in seen or name not in deps:
            continue
        seen.add(name)
        for alt in re.split(r'[,|]', deps[name]):
            if alt.strip():
                dep = alt.split()[0].split(':')[0]
                todo += [dep] + provides.get(dep, [])
    return seen


def build_paths(build):
    """The system header directories and libraries of every compile and link in BUILD."""
    paths, libs = set(), set()
    for flags in glob.glob(f'{build}/**/flags.make', recursive=True):
        for line in open(flags):
            if line.startswith('CXX_INCLUDES'):
                paths |= {w for w in shlex.split(line.split('=', 1)[1]) if w.startswith('/usr/')}
    for link in glob.glob(f'{build}/**/link.txt', recursive=True):
        for w in shlex.split(open(link).read()):
            if w.startswith('/usr/') and not w.startswith('/usr/bin/'):
                paths.add(w)
            elif w.startswith('-l'):
                libs.add(w[2:])
    for name in libs:
        # The compiler prints the bare name of a library it cannot find.
        found = [os.path.normpath(run('c++', f'-print-file-name=lib{name}{ext}').strip())
                 for ext in ('.so', '.a')]
        paths.add(next((f for f in found if f.startswith('/')), found[0]))
    return paths


def owners(paths):
    """The packages owning each of paths, from one dpkg query."""
    out = subprocess.run(['dpkg', '-S', *paths], capture_output=True, text=True).stdout
    found = {p: set() for p in paths}
    for line in out.splitlines():
        if not line.startswith('diversion') and ': ' in line:
            names, path = line.rsplit(': ', 1)
            if path in found:
                found[path] |= {n.strip().split(':')[0] for n in names.split(',')}
    return found


play = listed('play')
for need, banned in NOT_IN.items():
    for p in sorted(listed(need) & banned):
        fail(f'{need} installs {p}, which only the tests or the browser version use')
for small, big in WITHIN:
    for p in sorted(listed(small) - listed(big)):
        fail(f'{p} is in {small} but not in {big}')

with tempfile.TemporaryDirectory(dir=sys.argv[1] if len(sys.argv) > 1 else None) as build:
    run('cmake', '-S', ROOT, '-B', build, *run(DEPS, '--options', 'play').split())
    # "... NAME" lines name the targets, "... DIR/FILE.o" the objects.
    targets = {line.split()[1] for line in run('cmake', '--build', build, '--target', 'help')
               .splitlines() if line.startswith('... ') and '/' not in line}
    for t in sorted(PLAY_TARGETS - targets):
        fail(f'play options: no target {t}')
    for t in sorted(t for t in targets if re.search(r'test|bench|fuzz', t)):
        fail(f'play options configure {t}')
    cache = open(f'{build}/CMakeCache.txt').read()
    for pkg in ('GTest', 'benchmark'):
        if re.search(rf'^{pkg}_DIR:', cache, re.M):
            fail(f'play options look for {pkg}')

    closure = installed_closure(play)
    paths = sorted(build_paths(build))
    for path, found in owners([p for p in paths if p.startswith('/')]).items():
        if not found & closure:
            fail(f'{path} comes from {", ".join(sorted(found)) or "no package"}, '
                 'not from play\'s packages')
    for name in (p for p in paths if not p.startswith('/')):
        fail(f'links {name}, which no installed package provides')

for f in failures:
    print('FAIL:', f)
sys.exit(1 if failures else 0)
