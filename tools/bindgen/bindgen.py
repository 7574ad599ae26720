#!/usr/bin/env python3
"""Binding generator: XSD files -> C records, descriptor tables, named functions.

For each schema S named on the command line it writes
  <include-dir>/mgmtapi/bindings/<s>.h   C records and function declarations
  <source-dir>/<s>_desc.h                extern declarations of S's descriptors
  <source-dir>/<s>.cc                    descriptor tables and the named functions
Every file that S includes or imports is loaded to resolve types; code is
written only for the files named. Errors are printed as "file:line: message"
and end the run with status 1. Standard library only.
"""

import argparse
import os
import re
import sys
from xml.parsers import expat

XS = 'http://www.w3.org/2001/XMLSchema'
BNS = 'urn:mgmtapi:bindgen'

FAMILY_FLAGS = {
    'types': (), 'policy': (), 'network': ('dropped-items-noted',),
    'vpn': ('single-member-last-wins', 'dropped-items-noted'),
    'auth': ('single-member-last-wins', 'dropped-items-noted'),
    'security': ('empty-foreign-presence-only', 'choice-tag0-writes-nothing', 'content-in-empty-fails'),
    'proxy': ('empty-foreign-presence-only', 'choice-tag0-writes-nothing', 'content-in-empty-fails'),
    'system': ('choice-tag0-writes-nothing', 'misplaced-required-fails'),
    'wireless': ('choice-tag0-writes-nothing', 'misplaced-required-fails'),
}
FLAG_NAMES = {
    'single-member-last-wins': 'FLAG_SINGLE_MEMBER_LAST_WINS',
    'empty-foreign-presence-only': 'FLAG_EMPTY_FOREIGN_RECORD_PRESENCE_ONLY',
    'choice-tag0-writes-nothing': 'FLAG_CHOICE_TAG0_WRITES_NOTHING',
    'dropped-items-noted': 'FLAG_DROPPED_ITEMS_NOTED',
    'misplaced-required-fails': 'FLAG_MISPLACED_REQUIRED_FAILS',
    'content-in-empty-fails': 'FLAG_CONTENT_IN_EMPTY_FAILS',
}
FLAG_ORDER = ['single-member-last-wins', 'empty-foreign-presence-only',
              'choice-tag0-writes-nothing', 'dropped-items-noted', 'misplaced-required-fails',
              'content-in-empty-fails']

# Built-in integers: (low, high, width, signed, facet min, facet max, bounded).
# The unbounded ones default to 4 bytes; their explicit facets may widen them.
BUILTIN_INT = {
    'byte': (-2**7, 2**7 - 1, 1, True, None, None, True),
    'unsignedByte': (0, 2**8 - 1, 1, False, None, None, True),
    'short': (-2**15, 2**15 - 1, 2, True, None, None, True),
    'unsignedShort': (0, 2**16 - 1, 2, False, None, None, True),
    'int': (-2**31, 2**31 - 1, 4, True, None, None, True),
    'unsignedInt': (0, 2**32 - 1, 4, False, None, None, True),
    'long': (-2**63, 2**63 - 1, 8, True, None, None, True),
    'unsignedLong': (0, 2**64 - 1, 8, False, None, None, True),
    'integer': (-2**31, 2**31 - 1, 4, True, None, None, False),
    'nonNegativeInteger': (0, 2**32 - 1, 4, False, None, None, False),
    'positiveInteger': (1, 2**32 - 1, 4, False, 1, None, False),
    'nonPositiveInteger': (-2**31, 0, 4, True, None, 0, False),
    'negativeInteger': (-2**31, -1, 4, True, None, -1, False),
}
BUILTIN_TEXT = {
    'string', 'normalizedString', 'token', 'language', 'Name', 'NCName', 'NMTOKEN',
    'NMTOKENS', 'ID', 'IDREF', 'IDREFS', 'ENTITY', 'ENTITIES', 'anyURI', 'QName',
    'NOTATION', 'dateTime', 'date', 'time', 'duration', 'gYear', 'gYearMonth',
    'gMonth', 'gMonthDay', 'gDay', 'hexBinary', 'base64Binary', 'decimal', 'float',
    'double', 'anySimpleType',
}

C_KEYWORDS = set('''
auto break case char const continue default do double else enum extern float for goto
if inline int long register restrict return short signed sizeof static struct switch
typedef union unsigned void volatile while _Bool _Complex _Imaginary _Alignas _Alignof
_Atomic _Generic _Noreturn _Static_assert _Thread_local
alignas alignof and and_eq asm bitand bitor bool catch char8_t char16_t char32_t class
compl concept consteval constexpr constinit const_cast co_await co_return co_yield
decltype delete dynamic_cast explicit export false friend mutable namespace new
noexcept not not_eq nullptr operator or or_eq private protected public reinterpret_cast
requires static_assert static_cast template this thread_local throw true try typeid
typename using virtual wchar_t xor xor_eq
linux unix i386 errno NULL
'''.split())


class BindError(Exception):
    def __init__(self, where, message):
        super().__init__(message)
        self.where = where
        self.message = message

    def __str__(self):
        return '%s: %s' % (self.where, self.message) if self.where else self.message


def cident(name):
    return re.sub(r'[^A-Za-z0-9_]', '_', name)


def constant_name(record, infix, member):
    # Upper case, no "__" (reserved in C++), never a keyword (it has a prefix).
    return re.sub('_+', '_', '%s_%s_%s' % (cident(record), infix, cident(member))).upper().strip('_')


def record_title(name):
    # Default record name of a global element's anonymous type.
    parts = [p for p in re.split(r'[-_.]', name) if p]
    return '_'.join(p[0].upper() + p[1:] for p in parts) + '_Type'


def schema_cname(path):
    base = os.path.basename(path)
    if base.endswith('.xsd'):
        base = base[:-4]
    return cident(base)


def cstr(text):
    if text is None:
        return 'nullptr'
    out = ['"']
    for byte in text.encode('utf-8'):
        ch = chr(byte)
        if ch in '"\\?':
            out.append('\\' + ch)
        elif 0x20 <= byte < 0x7f:
            out.append(ch)
        else:
            out.append('\\%03o' % byte)
    out.append('"')
    return ''.join(out)


def c_int(value, signed):
    if signed:
        if value == -2**63:
            return '(-INT64_C(9223372036854775807) - 1)'
        return 'INT64_C(%d)' % value
    return 'UINT64_C(%d)' % value


def c_i32(value):
    return '(-2147483647 - 1)' if value == -2**31 else str(value)


# ---- XML with line numbers ---------------------------------------------------

class Node:
    __slots__ = ('ns', 'local', 'attrs', 'nsmap', 'children', 'text', 'line', 'schema')

    def __init__(self, ns, local, attrs, nsmap, line, schema):
        self.ns, self.local, self.attrs, self.nsmap = ns, local, attrs, nsmap
        self.line, self.schema = line, schema
        self.children = []
        self.text = ''

    @property
    def where(self):
        return '%s:%d' % (self.schema.display, self.line)

    def is_xs(self, *names):
        return self.ns == XS and (not names or self.local in names)

    def xs_children(self, *names):
        return [c for c in self.children
                if c.ns == XS and c.local != 'annotation' and (not names or c.local in names)]

    def qname(self, value):
        prefix, _, local = value.strip().rpartition(':')
        key = prefix or None
        if key not in self.nsmap:
            if prefix:
                raise BindError(self.where, 'unknown namespace prefix "%s" in "%s"' % (prefix, value))
            return (None, local)
        return (self.nsmap[key], local)

    def appinfo(self):
        out = []
        for ann in self.children:
            if ann.ns == XS and ann.local == 'annotation':
                for info in ann.children:
                    if info.ns == XS and info.local == 'appinfo':
                        out.extend(c for c in info.children if c.ns == BNS)
        return out


def parse_xml(path, schema):
    try:
        with open(path, 'rb') as handle:
            data = handle.read()
    except OSError as err:
        raise BindError(None, '%s: cannot read: %s' % (path, err.strerror))
    parser = expat.ParserCreate()
    stack = []
    result = []

    def start(name, attrs):
        parent = stack[-1] if stack else None
        nsmap = dict(parent.nsmap) if parent else {'xml': 'http://www.w3.org/XML/1998/namespace'}
        for key, value in attrs.items():
            if key == 'xmlns':
                nsmap[None] = value or None
            elif key.startswith('xmlns:'):
                nsmap[key[6:]] = value
        prefix, _, local = name.rpartition(':')
        line = parser.CurrentLineNumber
        if prefix and prefix not in nsmap:
            raise BindError('%s:%d' % (schema.display, line), 'unknown namespace prefix "%s"' % prefix)
        node = Node(nsmap.get(prefix or None), local, attrs, nsmap, line, schema)
        if parent is not None:
            parent.children.append(node)
        else:
            result.append(node)
        stack.append(node)

    def end(_name):
        stack.pop()

    def chars(data):
        stack[-1].text += data

    parser.StartElementHandler = start
    parser.EndElementHandler = end
    parser.CharacterDataHandler = chars
    try:
        parser.Parse(data, True)
    except expat.ExpatError as err:
        raise BindError('%s:%d' % (schema.display, err.lineno),
                        'malformed XML: %s' % expat.errors.messages[err.code])
    return result[0]


# ---- model -------------------------------------------------------------------

class Schema:
    def __init__(self, path, display):
        self.path = path
        self.display = display
        self.file = os.path.basename(path)
        self.cname = schema_cname(path)
        self.root = None
        self.tns = None
        self.family = None
        self.flags = set()
        self.refs = []
        self.types = {}
        self.elements = {}
        self.groups = {}
        self.generate = False
        self._reach = None

    def reach(self):
        if self._reach is None:
            seen, todo = [], [self]
            while todo:
                s = todo.pop(0)
                if s in seen:
                    continue
                seen.append(s)
                todo.extend(s.refs)
            self._reach = seen
        return self._reach


class Simple:
    """A simple value: one simple_type descriptor."""

    def __init__(self, schema, line, facet_name):
        self.schema = schema        # file whose .cc defines the descriptor
        self.line = line
        self.facet_name = facet_name
        self.name = None            # XSD name of a named type
        self.sym = None             # descriptor symbol
        self.extern = False         # declared in the _desc.h
        self.base = None            # named base Simple
        self.kind = 'text'
        self.root = 'string'
        self.listlike = False
        self.min_length = -1
        self.max_length = -1
        self.pattern = None
        self.collapse = False
        self.secret = False
        self.encoded = False        # b:secret form "encoded" (one-way) or "clear": no cipher touches it
        # integers
        self.width = 0
        self.signed = False
        self.f_min = None
        self.f_max = None
        self.lo = None
        self.hi = None
        self.explicit = False
        self.override = None        # (width, signed) from b:int
        self.values = None          # own integer value set (sorted range rows)
        self.ranges_owner = None
        self.tokens = None          # own enumeration tokens, value order
        self.enums_owner = None
        # functions
        self.base_name = None
        self.base_origin = None
        self.base_where = None
        self.typedef = None

    @property
    def is_value_set(self):
        return self.kind == 'integer' and self.ranges_owner is not None

    def c_type(self):
        if self.kind == 'text':
            return 'mgmt_text'
        if self.kind == 'boolean':
            return 'uint8_t'
        if self.kind == 'enumeration':
            return 'uint16_t'
        return '%sint%d_t' % ('' if self.signed else 'u', self.width * 8)


class Member:
    def __init__(self, line):
        self.line = line
        self.element = None
        self.field = None           # C member name
        self.plain = None           # name in facet names
        self.shape = 'single'
        self.kind = None
        self.simple = None
        self.record = None
        self.optional = False
        self.bit = -1
        self.min_occurs = 1
        self.max_occurs = 1
        self.overflow = 'drop'
        self.count_name = None
        self.array_max = 0
        self.default = None         # (text, signed, unsigned)

    def item_c_type(self):
        if self.kind == 'record':
            return self.record.name
        if self.kind == 'any':
            return 'mgmt_any'
        return self.simple.c_type()


class Record:
    def __init__(self, name, schema, src, line):
        self.name = name
        self.schema = schema        # file that emits it
        self.src = src              # file that declares it (descriptor source)
        self.line = line
        self.content = 'empty'
        self.members = []
        self.inline = False
        self.exported = False       # an inline group named by b:record or b:base has functions
        self.union = False          # {tag, u} layout
        self.optional_count = 0
        self.flags = set()
        self.base_name = None
        self.base_origin = None
        self.base_where = None
        self.choices = 0
        self.groups = 0

    @property
    def has_ns(self):
        return not self.inline

    @property
    def presence_words(self):
        return 0 if self.optional_count == 0 else (1 if self.optional_count <= 32 else 2)

    @property
    def is_list(self):
        return self.content == 'list'

    def bit_constants(self):
        """(name, word, bit, member) of each presence bit: R_HAS_M in presence, R_HAS2_M in presence2."""
        out = []
        for member in self.members:
            if member.bit < 0:
                continue
            word = 1 if member.bit < 32 else 2
            infix = 'HAS' if word == 1 else 'HAS2'
            out.append((constant_name(self.name, infix, member.plain), word, member.bit % 32, member))
        return out

    def tag_constants(self):
        """(name, tag, member) of each alternative of a choice: R_TAG_M, numbered from 1."""
        if not self.union:
            return []
        return [(constant_name(self.name, 'TAG', m.plain), k + 1, m) for k, m in enumerate(self.members)]


def occurs(node):
    lo = node.attrs.get('minOccurs', '1').strip()
    hi = node.attrs.get('maxOccurs', '1').strip()
    try:
        lo = int(lo)
        hi = 0 if hi == 'unbounded' else int(hi)
    except ValueError:
        raise BindError(node.where, 'bad minOccurs/maxOccurs')
    if hi == 0 and node.attrs.get('maxOccurs', '1').strip() != 'unbounded':
        raise BindError(node.where, 'maxOccurs="0" is not supported')
    return lo, hi


def repeated(hi):
    return hi == 0 or hi > 1


def parse_int(text, node, what):
    try:
        return int(text.strip())
    except ValueError:
        raise BindError(node.where, 'bad integer %s "%s"' % (what, text))


KNOWN_ANNOTATIONS = {'family', 'base', 'record', 'name', 'int', 'array', 'list', 'secret', 'flags',
                     'no-presence'}


class Annotations:
    def __init__(self, *nodes):
        self.items = {}
        for node in nodes:
            if node is None:
                continue
            for item in node.appinfo():
                if item.local not in KNOWN_ANNOTATIONS:
                    raise BindError(item.where, 'unknown annotation b:%s' % item.local)
                self.items[item.local] = item

    def get(self, name):
        return self.items.get(name)

    def text(self, name):
        item = self.items.get(name)
        return item.text.strip() if item is not None else None

    def reject(self, names, what):
        for name in names:
            if name in self.items:
                raise BindError(self.items[name].where, 'b:%s does not apply to %s' % (name, what))

    def int_override(self):
        item = self.items.get('int')
        if item is None:
            return None
        width = item.attrs.get('width')
        if width not in ('8', '16', '32', '64'):
            raise BindError(item.where, 'b:int width must be 8, 16, 32 or 64')
        signed = item.attrs.get('signed', 'true').strip()
        if signed not in ('true', 'false', '1', '0'):
            raise BindError(item.where, 'b:int signed must be true or false')
        return int(width) // 8, signed in ('true', '1')


def mark_secret(simple, ann):
    item = ann.get('secret')
    if item is None:
        return
    form = item.attrs.get('form', 'enciphered').strip()
    if form not in ('enciphered', 'encoded', 'clear'):
        raise BindError(item.where, 'b:secret form must be enciphered, encoded or clear')
    simple.secret = True
    simple.encoded = form != 'enciphered'


class Generator:
    def __init__(self, schema_root=None):
        self.schema_root = schema_root
        self.schemas = {}
        self.order = []
        self.records = []
        self.simples = []
        self.named = {}
        self.anon = {}

    # ---- loading -------------------------------------------------------------

    def display(self, path):
        if self.schema_root:
            root = os.path.abspath(self.schema_root)
            if path.startswith(root + os.sep):
                return os.path.relpath(path, os.path.dirname(root))
        rel = os.path.relpath(path)
        return rel if not rel.startswith('..') else path

    def load(self, path):
        path = os.path.normpath(os.path.abspath(path))
        if path in self.schemas:
            return self.schemas[path]
        schema = Schema(path, self.display(path))
        self.schemas[path] = schema
        self.order.append(schema)
        root = parse_xml(path, schema)
        if not root.is_xs('schema'):
            raise BindError(root.where, 'not an XML Schema (root is %s)' % root.local)
        schema.root = root
        schema.tns = root.attrs.get('targetNamespace') or None
        ann = Annotations(root)
        ann.reject(['base', 'record', 'name', 'int', 'array', 'list', 'secret', 'no-presence'], 'xs:schema')
        family = ann.text('family')
        if family is not None:
            if family not in FAMILY_FLAGS:
                raise BindError(ann.get('family').where, 'unknown family "%s"' % family)
            schema.family = family
        schema.flags = set(FAMILY_FLAGS[schema.family or 'types'])
        schema.flags = self.apply_flags(schema.flags, ann)
        for child in root.xs_children():
            if child.local in ('include', 'import'):
                location = child.attrs.get('schemaLocation')
                if not location:
                    continue
                target = os.path.join(os.path.dirname(path), location)
                if not os.path.exists(target):
                    raise BindError(child.where, 'schemaLocation "%s" not found' % location)
                schema.refs.append(self.load(target))
            elif child.local == 'redefine':
                raise BindError(child.where, 'xs:redefine is not supported')
            elif child.local in ('complexType', 'simpleType', 'element', 'group'):
                name = child.attrs.get('name')
                if not name:
                    raise BindError(child.where, 'global xs:%s without a name' % child.local)
                table = {'complexType': schema.types, 'simpleType': schema.types,
                         'element': schema.elements, 'group': schema.groups}[child.local]
                if name in table:
                    raise BindError(child.where, '"%s" is declared twice (also at %s)'
                                    % (name, table[name].where))
                table[name] = child
        return schema

    def find(self, node, kind, qname):
        ns, local = qname
        exact, loose = [], []
        for schema in node.schema.reach():
            decl = getattr(schema, kind).get(local)
            if decl is None:
                continue
            if schema.tns == ns:
                exact.append(decl)
            elif schema.tns is None:
                loose.append(decl)
        found = exact or loose
        if not found:
            what = {'types': 'type', 'elements': 'element', 'groups': 'group'}[kind]
            raise BindError(node.where, 'unknown %s "%s"' % (what, local))
        if len(found) > 1:
            raise BindError(node.where, '"%s" is ambiguous: declared at %s and %s'
                            % (local, found[0].where, found[1].where))
        return found[0]

    # ---- simple types --------------------------------------------------------

    def new_simple(self, emit, node, facet_name):
        simple = Simple(emit, node.line, facet_name)
        self.simples.append(simple)
        return simple

    def inherit(self, simple, base):
        simple.base = base
        simple.kind = base.kind
        simple.root = base.root
        simple.listlike = base.listlike
        simple.collapse = base.collapse
        simple.secret = base.secret
        simple.encoded = base.encoded
        simple.lo, simple.hi = base.lo, base.hi
        simple.explicit = base.explicit
        simple.override = base.override
        simple.ranges_owner = base.ranges_owner
        simple.enums_owner = base.enums_owner

    def set_root(self, simple, local, node):
        simple.root = local
        if local in BUILTIN_INT:
            lo, hi, width, signed, fmin, fmax, bounded = BUILTIN_INT[local]
            simple.kind = 'integer'
            # An unbounded built-in keeps only its own bound; finish() gives
            # the other side the default width's bound.
            simple.lo = lo if bounded or lo in (0, 1) else None
            simple.hi = hi if bounded or hi in (0, -1) else None
            simple.width, simple.signed = width, signed
            simple.f_min, simple.f_max = fmin, fmax
        elif local == 'boolean':
            simple.kind = 'boolean'
        elif local in BUILTIN_TEXT:
            simple.kind = 'text'
        elif local == 'anyType':
            raise BindError(node.where, 'xs:anyType cannot be the base of a simple type')
        else:
            raise BindError(node.where, 'unsupported built-in type xs:%s' % local)

    def resolve_base(self, simple, node, qname):
        if qname[0] == XS:
            self.set_root(simple, qname[1], node)
        else:
            decl = self.find(node, 'types', qname)
            base = self.named_type(decl)
            if not isinstance(base, Simple):
                raise BindError(node.where, '"%s" is a complex type, not a simple type' % qname[1])
            self.inherit(simple, base)

    def apply_facets(self, simple, node, facets):
        patterns, tokens, values = [], [], []
        f_min, f_max = None, None
        for facet in facets:
            name = facet.local
            value = facet.attrs.get('value', '')
            if name == 'pattern':
                patterns.append(value)
            elif name == 'enumeration':
                tokens.append((value, facet))
            elif name == 'whiteSpace':
                if value.strip() == 'collapse':
                    simple.collapse = True
            elif name in ('length', 'minLength', 'maxLength'):
                if simple.kind != 'text' or simple.listlike:
                    raise BindError(facet.where, 'xs:%s on a %s value is not supported'
                                    % (name, 'list or union' if simple.listlike else simple.kind))
                count = parse_int(value, facet, name)
                if name in ('length', 'minLength'):
                    simple.min_length = count
                if name in ('length', 'maxLength'):
                    simple.max_length = count
            elif name in ('minInclusive', 'maxInclusive', 'minExclusive', 'maxExclusive'):
                if simple.kind != 'integer':
                    raise BindError(facet.where, 'xs:%s on a non-integer value is not supported' % name)
                number = parse_int(value, facet, name)
                if name == 'minExclusive':
                    number += 1
                elif name == 'maxExclusive':
                    number -= 1
                if name.startswith('min'):
                    f_min = number if f_min is None else max(f_min, number)
                else:
                    f_max = number if f_max is None else min(f_max, number)
            elif name == 'fractionDigits' and simple.kind == 'integer':
                pass  # an integer has no fraction digits anyway
            elif name in ('totalDigits', 'fractionDigits'):
                raise BindError(facet.where, 'xs:%s is not supported' % name)
            else:
                raise BindError(facet.where, 'unsupported facet xs:%s' % name)
        if patterns:
            if simple.kind == 'boolean':
                raise BindError(node.where, 'xs:pattern on a boolean is not supported')
            simple.pattern = patterns[0] if len(patterns) == 1 else \
                '|'.join('(%s)' % p for p in patterns)
        if f_min is not None or f_max is not None:
            simple.explicit = True
            if f_min is not None:
                simple.f_min = f_min
                simple.lo = f_min if simple.lo is None else max(simple.lo, f_min)
            if f_max is not None:
                simple.f_max = f_max
                simple.hi = f_max if simple.hi is None else min(simple.hi, f_max)
        if tokens:
            if simple.listlike:
                raise BindError(node.where, 'xs:enumeration on a list or union is not supported')
            if simple.kind == 'text' or simple.kind == 'enumeration':
                if simple.enums_owner is not None:
                    raise BindError(node.where, 'an enumeration restricting another enumeration '
                                    'is not supported')
                seen = set()
                for token, facet in tokens:
                    if token in seen:
                        raise BindError(facet.where, 'enumeration value "%s" given twice' % token)
                    seen.add(token)
                if len(tokens) > 65535:
                    raise BindError(node.where, 'too many enumeration values')
                simple.tokens = [t for t, _ in tokens]
                simple.enums_owner = simple
                simple.kind = 'enumeration'
            elif simple.kind == 'integer':
                numbers = sorted(set(parse_int(t, f, 'enumeration') for t, f in tokens))
                for number in numbers:
                    if not -2**31 <= number < 2**31:
                        raise BindError(node.where, 'value %d of a value set does not fit 32 bits'
                                        % number)
                simple.values = merge_ranges(numbers)
                simple.ranges_owner = simple
            else:
                raise BindError(node.where, 'xs:enumeration on a boolean is not supported')

    def finish(self, simple, node):
        if simple.kind != 'integer':
            if simple.override is not None and simple.kind != 'integer':
                raise BindError(node.where, 'b:int on a non-integer value')
            simple.width = {'text': 0, 'boolean': 1, 'enumeration': 2}[simple.kind]
            return
        if simple.is_value_set:
            if simple.override not in (None, (4, True)):
                raise BindError(node.where, 'a value set is 32-bit signed; b:int cannot change it')
            simple.width, simple.signed = 4, True
        elif simple.override is not None:
            simple.width, simple.signed = simple.override
            low = -2**(8 * simple.width - 1) if simple.signed else 0
            high = 2**(8 * simple.width - 1) - 1 if simple.signed else 2**(8 * simple.width) - 1
            if simple.explicit and not ((simple.lo is None or low <= simple.lo) and
                                        (simple.hi is None or simple.hi <= high)):
                raise BindError(node.where, 'b:int %d-bit %s cannot hold %d..%d'
                                % (simple.width * 8, 'signed' if simple.signed else 'unsigned',
                                   simple.lo, simple.hi))
        elif simple.root in ('long', 'unsignedLong'):
            simple.width, simple.signed = 8, simple.root == 'long'
        elif simple.explicit:
            if simple.lo is None:
                simple.lo = -2**31
            if simple.hi is None:
                simple.hi = 2**32 - 1 if simple.lo >= 0 else 2**31 - 1
            if simple.lo > simple.hi:
                raise BindError(node.where, 'empty value range %d..%d' % (simple.lo, simple.hi))
            simple.width, simple.signed = narrowest(simple.lo, simple.hi, node)
        else:
            _, _, simple.width, simple.signed, _, _, _ = BUILTIN_INT[simple.root]
        if not simple.signed and simple.f_min is not None and simple.f_min < 0:
            raise BindError(node.where, 'negative lower bound on an unsigned value')
        if not simple.signed and simple.f_min == 0:
            simple.f_min = None

    def simple_from_restriction(self, simple, holder, restriction, ann):
        base = restriction.attrs.get('base')
        inner = restriction.xs_children('simpleType')
        if base:
            self.resolve_base(simple, restriction, restriction.qname(base))
        elif inner:
            raise BindError(inner[0].where, 'a restriction of an anonymous simple type is not supported')
        else:
            raise BindError(restriction.where, 'xs:restriction without a base')
        if ann.int_override() is not None:
            simple.override = ann.int_override()
        mark_secret(simple, ann)
        facets = [f for f in restriction.xs_children() if f.local not in ('simpleType',)]
        facets = [f for f in facets if f.local not in ('attribute', 'attributeGroup', 'anyAttribute')]
        self.apply_facets(simple, restriction, facets)
        self.finish(simple, holder)

    def simple_from_node(self, node, emit, facet_name, ann):
        """xs:simpleType, or xs:complexType with simple content."""
        simple = self.new_simple(emit, node, facet_name)
        if node.local == 'simpleType':
            body = node.xs_children()
            if len(body) != 1:
                raise BindError(node.where, 'xs:simpleType needs one restriction, list or union')
            body = body[0]
            if body.local == 'restriction':
                self.simple_from_restriction(simple, node, body, ann)
            elif body.local in ('list', 'union'):
                # Held as its text; no facets of its own.
                simple.kind, simple.listlike = 'text', True
                mark_secret(simple, ann)
                self.finish(simple, node)
            else:
                raise BindError(body.where, 'unexpected xs:%s' % body.local)
        else:
            content = node.xs_children('simpleContent')[0]
            body = content.xs_children('extension', 'restriction')
            if not body:
                raise BindError(content.where, 'xs:simpleContent without extension or restriction')
            body = body[0]
            if body.local == 'extension':
                if body.xs_children('sequence', 'choice', 'all', 'group'):
                    raise BindError(body.where, 'element content in a simple-content extension')
                self.resolve_base(simple, body, body.qname(body.attrs.get('base', '')))
                if ann.int_override() is not None:
                    simple.override = ann.int_override()
                mark_secret(simple, ann)
                self.finish(simple, node)
            else:
                self.simple_from_restriction(simple, node, body, ann)
        return simple

    def builtin_simple(self, emit, node, facet_name, local, ann):
        simple = self.new_simple(emit, node, facet_name)
        self.set_root(simple, local, node)
        simple.override = ann.int_override()
        mark_secret(simple, ann)
        self.finish(simple, node)
        return simple

    def wrap_simple(self, emit, node, facet_name, base, ann):
        simple = self.new_simple(emit, node, facet_name)
        self.inherit(simple, base)
        override = ann.int_override()
        if override is not None:
            simple.override = override
        mark_secret(simple, ann)
        self.finish(simple, node)
        return simple

    # ---- named and global declarations ---------------------------------------

    def named_type(self, decl):
        key = id(decl)
        if key in self.named:
            value = self.named[key]
            if value is None:
                raise BindError(decl.where, 'type "%s" is derived from itself' % decl.attrs['name'])
            return value
        name = decl.attrs['name']
        cname = cident(name)
        ann = Annotations(decl)
        if decl.local == 'simpleType' or decl.xs_children('simpleContent'):
            ann.reject(['record', 'name', 'array', 'list', 'flags', 'family', 'no-presence'], 'a simple type')
            self.named[key] = None
            simple = self.simple_from_node(decl, decl.schema, cname, ann)
            simple.name, simple.sym, simple.extern = name, 'simple_' + cname, True
            self.set_base(simple, ann, cname, 'type', decl)
            self.named[key] = simple
            return simple
        ann.reject(['int', 'secret', 'array', 'list', 'name', 'family', 'no-presence'], 'a complex type')
        record = Record(cname, decl.schema, decl.schema, decl.line)
        self.records.append(record)
        self.named[key] = record
        self.set_base(record, ann, cname, 'type', decl)
        self.fill_record(record, decl, ann)
        return record

    def set_base(self, obj, ann, default, origin, node):
        explicit = ann.text('base')
        if explicit:
            obj.base_name, obj.base_origin = cident(explicit), 'b:base'
            obj.base_where = ann.get('base').where
        else:
            obj.base_name, obj.base_origin, obj.base_where = default, origin, node.where

    def global_element(self, decl):
        """The type of a global element: a Record, a Simple or 'any'."""
        key = id(decl)
        if key in self.anon:
            if self.anon[key] is None:
                raise BindError(decl.where, 'element "%s" contains itself' % decl.attrs['name'])
            return self.anon[key]
        name = decl.attrs['name']
        if decl.attrs.get('substitutionGroup') or \
                decl.attrs.get('abstract', 'false').strip() in ('true', '1'):
            raise BindError(decl.where, 'substitution groups are not supported')
        ann = Annotations(decl)
        self.anon[key] = None

        def register(result):
            self.anon[key] = result
        result = self.element_type(decl, ann, decl.schema, None, name, global_decl=True,
                                   register=register)
        self.anon[key] = result
        return result

    # ---- complex types -------------------------------------------------------

    def element_type(self, el, ann, emit, holder, name, global_decl=False, register=None):
        """Type of element `el` as ('record', R) | ('simple', S) | ('any', None).

        A global element of a built-in type gives ('deferred', None): each
        reference then makes a descriptor of its own."""
        plain = cident(name)
        facet_name = plain if holder is None else member_path(holder, plain)
        type_attr = el.attrs.get('type')
        inline_ct = el.xs_children('complexType')
        inline_st = el.xs_children('simpleType')
        if type_attr and (inline_ct or inline_st):
            raise BindError(el.where, 'element "%s" has both a type and an inline type' % name)
        if type_attr:
            qname = el.qname(type_attr)
            if qname[0] == XS:
                if qname[1] == 'anyType':
                    return ('any', None)
                if global_decl:
                    return ('deferred', None)
                return ('simple', self.builtin_simple(emit, el, facet_name, qname[1], ann))
            target = self.named_type(self.find(el, 'types', qname))
            if isinstance(target, Simple):
                if ann.int_override() is not None or ann.get('secret') is not None:
                    return ('simple', self.wrap_simple(emit, el, facet_name, target, ann))
                if ann.get('base') is not None:
                    raise BindError(ann.get('base').where,
                                    'b:base on an element of a named type: put it on the type')
                return ('simple', target)
            ann.reject(['int', 'secret'], 'an element of a complex type')
            if ann.get('base') is not None or ann.get('record') is not None:
                which = 'base' if ann.get('base') is not None else 'record'
                raise BindError(ann.get(which).where,
                                'b:%s on an element of a named type: put it on the type' % which)
            return ('record', target)
        if inline_ct:
            ct = inline_ct[0]
            ct_ann = Annotations(el, ct)
            if ct.xs_children('simpleContent'):
                simple = self.simple_from_node(ct, emit, facet_name, ct_ann)
                self.local_simple_base(simple, ct_ann, plain, el, global_decl)
                return ('simple', simple)
            ct_ann.reject(['int', 'secret'], 'an element of a complex type')
            rec_name = ct_ann.text('record')
            if not rec_name:
                rec_name = record_title(name) if holder is None else '%s_%s' % (holder.name, plain)
            record = Record(cident(rec_name), emit, el.schema, ct.line)
            self.records.append(record)
            self.set_base(record, ct_ann, plain, 'element', el)
            if register is not None:
                register(('record', record))
            self.fill_record(record, ct, ct_ann)
            return ('record', record)
        if inline_st:
            st = inline_st[0]
            st_ann = Annotations(el, st)
            simple = self.simple_from_node(st, emit, facet_name, st_ann)
            self.local_simple_base(simple, st_ann, plain, el, global_decl)
            return ('simple', simple)
        return ('any', None)

    def local_simple_base(self, simple, ann, plain, el, global_decl):
        # A global element's anonymous simple type, or one with b:base, gets
        # functions and an extern descriptor.
        if global_decl or ann.get('base') is not None:
            self.set_base(simple, ann, plain, 'element', el)
            simple.extern = True
            simple.sym = 'simple_' + (simple.base_name if not global_decl else plain)

    def fill_record(self, record, ct, ann):
        # mixed="true" needs nothing: text between children is passed over.
        record.flags = self.flags_of(record.schema, ann)
        kind, particles = self.content_of(ct)
        if kind == 'empty':
            record.content = 'empty'
        elif kind == 'all':
            record.content = 'all'
            for el in particles:
                if not el.is_xs('element'):
                    raise BindError(el.where, 'only elements may stand in xs:all')
                self.add_element(record, el, in_union=False)
            if len(record.members) > 255:
                raise BindError(ct.where, 'xs:all of more than 255 elements')
        elif kind == 'choice':
            choice = particles[0]
            if occurs(choice)[0] == 0 or repeated(occurs(choice)[1]):
                if repeated(occurs(choice)[1]):
                    raise BindError(choice.where, 'a repeated choice is not supported')
                # An optional whole-content choice keeps its optionality as
                # an inline choice of a sequence.
                record.content = 'sequence'
                self.add_particle(record, choice, in_union=False)
            else:
                record.content = 'choice'
                record.union = True
                self.add_choice_members(record, choice)
        else:
            record.content = 'sequence'
            for particle in particles:
                self.add_particle(record, particle, in_union=False)
            if len(record.members) == 1 and record.members[0].shape != 'single' \
                    and record.members[0].element is not None:
                record.content = 'list'
                member = record.members[0]
                local = member.simple is not None and not member.simple.extern and \
                    member.simple.facet_name == '%s.%s' % (record.name, member.plain)
                member.field = member.plain = '_elemList'
                if local:
                    member.simple.facet_name = '%s._elemList' % record.name
                if member.shape == 'array':
                    member.count_name = '%s.n' % record.name
                else:
                    member.count_name = '%s._elemList.count' % record.name
            elif not record.members:
                record.content = 'empty'
        self.finish_record(record, ct)

    def content_of(self, ct):
        """('empty'|'sequence'|'all'|'choice', particles) of a complex type."""
        complex_content = ct.xs_children('complexContent')
        if complex_content:
            body = complex_content[0].xs_children('extension', 'restriction')
            if not body:
                raise BindError(complex_content[0].where, 'xs:complexContent without derivation')
            body = body[0]
            own = self.particle_of(body)
            if body.local == 'restriction':
                return self.classify(own)
            base_q = body.qname(body.attrs.get('base', ''))
            if base_q == (XS, 'anyType'):
                return self.classify(own)
            base_decl = self.find(body, 'types', base_q)
            if base_decl.local != 'complexType':
                raise BindError(body.where, 'complex content extending a simple type')
            base_kind, base_parts = self.content_of(base_decl)
            own_kind, own_parts = self.classify(own)
            if base_kind == 'all' and own_kind != 'empty' or own_kind == 'all' and base_kind != 'empty':
                raise BindError(body.where, 'extension of or by an xs:all is not supported')
            if base_kind == 'empty':
                return own_kind, own_parts
            if own_kind == 'empty':
                return base_kind, base_parts
            return 'sequence', base_parts + own_parts
        if ct.xs_children('simpleContent'):
            raise BindError(ct.where, 'simple content here is not supported')
        return self.classify(self.particle_of(ct))

    def particle_of(self, node):
        parts = node.xs_children('sequence', 'choice', 'all', 'group')
        if len(parts) > 1:
            raise BindError(parts[1].where, 'more than one content model')
        for child in node.xs_children():
            if child.local == 'any':
                raise BindError(child.where, 'xs:any wildcards are not supported')
        return parts[0] if parts else None

    def classify(self, particle):
        if particle is None:
            return 'empty', []
        if particle.local == 'group':
            particle = self.group_particle(particle)[0]
        if particle.local == 'sequence':
            lo, hi = occurs(particle)
            children = particle.xs_children()
            if repeated(hi):
                elements = [c for c in children if c.local == 'element']
                if len(children) == 1 and elements and occurs(elements[0]) == (1, 1):
                    return 'sequence', [(elements[0], (lo, hi))]
                raise BindError(particle.where, 'a repeated sequence is not supported')
            return ('sequence', children) if children else ('empty', [])
        if particle.local == 'all':
            children = particle.xs_children()
            return ('all', children) if children else ('empty', [])
        if particle.local == 'choice':
            if not particle.xs_children():
                raise BindError(particle.where, 'an empty xs:choice')
            return 'choice', [particle]
        raise BindError(particle.where, 'unexpected xs:%s' % particle.local)

    def group_particle(self, ref):
        if not ref.attrs.get('ref'):
            raise BindError(ref.where, 'xs:group without ref')
        decl = self.find(ref, 'groups', ref.qname(ref.attrs['ref']))
        parts = decl.xs_children('sequence', 'choice', 'all')
        if len(parts) != 1:
            raise BindError(decl.where, 'a group needs one sequence, choice or all')
        return parts[0], occurs(ref)

    def add_particle(self, record, particle, in_union, occurs_override=None):
        if isinstance(particle, tuple):
            particle, occurs_override = particle
        if particle.local == 'element':
            self.add_element(record, particle, in_union, occurs_override)
        elif particle.local == 'group':
            inner, group_occurs = self.group_particle(particle)
            if inner.local == 'sequence' and group_occurs == (1, 1) and occurs(inner) == (1, 1) \
                    and not in_union:
                for child in inner.xs_children():
                    self.add_particle(record, child, in_union)
            else:
                self.add_particle(record, inner, in_union, group_occurs)
        elif particle.local in ('choice', 'sequence'):
            self.add_inline(record, particle, in_union, occurs_override)
        elif particle.local == 'any':
            raise BindError(particle.where, 'xs:any wildcards are not supported')
        elif particle.local == 'all':
            raise BindError(particle.where, 'a nested xs:all is not supported')
        else:
            raise BindError(particle.where, 'unexpected xs:%s in a content model' % particle.local)

    def add_inline(self, holder, node, in_union, occurs_override=None):
        lo, hi = occurs_override or occurs(node)
        if repeated(hi):
            raise BindError(node.where, 'a repeated %s is not supported' % node.local)
        ann = Annotations(node)
        ann.reject(['int', 'secret', 'array', 'list', 'family', 'no-presence'], 'a choice or group')
        if node.local == 'choice':
            holder.choices += 1
            suffix = 'choice' if holder.choices == 1 else 'choice_%d' % holder.choices
        else:
            holder.groups += 1
            suffix = 'group_%d' % holder.groups
        field = cident(ann.text('name') or suffix)
        rec_name = cident(ann.text('record') or '%s_%s' % (holder.name, suffix))
        record = Record(rec_name, holder.schema, node.schema, node.line)
        record.inline = True
        # A group that carries a name of its own gets functions of its own.
        if ann.text('record') or ann.text('base'):
            record.exported = True
            record.base_name = cident(ann.text('base') or rec_name)
            record.base_origin = 'explicit'
            record.base_where = node.where
        self.records.append(record)
        record.flags = self.flags_of(holder.schema, ann)
        if node.local == 'choice':
            if not node.xs_children():
                raise BindError(node.where, 'an empty xs:choice')
            record.content = 'choice'
            record.union = True
            self.add_choice_members(record, node)
        else:
            record.content = 'sequence'
            for child in node.xs_children():
                self.add_particle(record, child, in_union=False)
            if not record.members:
                raise BindError(node.where, 'an empty xs:sequence group')
        self.finish_record(record, node)
        member = Member(node.line)
        member.field = member.plain = field
        member.kind = 'record'
        member.record = record
        member.min_occurs, member.max_occurs = lo, 1
        member.optional = lo == 0
        # An optional choice or group is an optional member: it has a bit.
        if member.optional and not in_union:
            member.bit = holder.optional_count
            holder.optional_count += 1
        holder.members.append(member)

    def add_choice_members(self, record, choice):
        for child in choice.xs_children():
            self.add_particle(record, child, in_union=True)

    def add_element(self, record, el, in_union, occurs_override=None):
        lo, hi = occurs_override or occurs(el)
        decl = el
        ref = el.attrs.get('ref')
        if ref:
            decl = self.find(el, 'elements', el.qname(ref))
        name = decl.attrs.get('name')
        if not name:
            raise BindError(el.where, 'element without a name')
        ann = Annotations(el) if decl is el else Annotations(decl, el)
        ann.reject(['name', 'flags', 'family'], 'an element')
        member = Member(el.line)
        member.element = name
        member.plain = cident(name)
        member.field = member.plain + '_' if member.plain in C_KEYWORDS else member.plain
        member.min_occurs = lo
        if ref:
            kind, target = self.global_element(decl)
            if kind == 'deferred':
                kind, target = self.element_type(decl, ann, record.schema, record, name)
            elif ann.int_override() is not None or ann.get('secret') is not None:
                if kind != 'simple':
                    raise BindError(el.where, 'b:int or b:secret on an element of a complex type')
                target = self.wrap_simple(record.schema, el, member_path(record, member.plain),
                                          target, Annotations(el))
        else:
            kind, target = self.element_type(el, ann, record.schema, record, name)
        member.kind = 'record' if kind == 'record' else ('any' if kind == 'any' else target.kind)
        if kind == 'record':
            member.record = target
        elif kind == 'simple':
            member.simple = target
        array, lst = ann.get('array'), ann.get('list')
        unmarked = ann.get('no-presence')
        if unmarked is not None and (repeated(hi) or lo != 0 or in_union):
            raise BindError(unmarked.where, 'b:no-presence applies to an optional element that does not '
                            'repeat, outside a choice')
        if repeated(hi):
            member.max_occurs = hi
            member.optional = lo == 0
            if array is not None and lst is not None:
                raise BindError(el.where, 'b:array and b:list together')
            if array is not None:
                if hi == 0:
                    raise BindError(array.where, 'b:array needs a bounded maxOccurs')
                member.shape = 'array'
                member.array_max = hi
                member.overflow = self.overflow_of(array, 'fail')
                member.count_name = ('%s.n' % member_path(record, member.plain) if record.union
                                     else '%s_%s.n' % (record.name, member.plain))
            else:
                member.shape = 'list'
                member.overflow = self.overflow_of(lst, 'drop') if lst is not None else 'drop'
                member.count_name = '%s.count' % member_path(record, member.plain)
        else:
            for item in (array, lst):
                if item is not None:
                    raise BindError(item.where, 'b:%s on an element that does not repeat' % item.local)
            member.max_occurs = 1
            member.optional = lo == 0
            # b:no-presence: absent, the field keeps its initial value, and
            # nothing records whether the element was there.
            if member.optional and not in_union and unmarked is None:
                member.bit = record.optional_count
                record.optional_count += 1
        default = el.attrs.get('default', decl.attrs.get('default'))
        if default is None:
            default = el.attrs.get('fixed', decl.attrs.get('fixed'))
        if default is not None:
            member.default = self.default_of(member, default, el)
        record.members.append(member)

    def overflow_of(self, item, fallback):
        value = item.attrs.get('overflow', fallback).strip()
        if value not in ('drop', 'stop', 'fail'):
            raise BindError(item.where, 'overflow must be drop, stop or fail')
        return value

    def default_of(self, member, text, el):
        kind = member.kind
        if kind in ('record', 'any'):
            raise BindError(el.where, 'a default on an element without simple content')
        if kind == 'text':
            return (text, 0, 0)
        if kind == 'boolean':
            value = text.strip()
            if value not in ('true', 'false', '1', '0'):
                raise BindError(el.where, 'bad boolean default "%s"' % text)
            bit = 1 if value in ('true', '1') else 0
            return (None, bit, bit)
        if kind == 'enumeration':
            tokens = member.simple.enums_owner.tokens
            if text not in tokens:
                raise BindError(el.where, 'default "%s" is not one of the enumeration values' % text)
            value = tokens.index(text)
            return (text, value, value)
        number = parse_int(text, el, 'default')
        simple = member.simple
        bits = simple.width * 8
        low, high = (-2**(bits - 1), 2**(bits - 1) - 1) if simple.signed else (0, 2**bits - 1)
        if not low <= number <= high:
            raise BindError(el.where, 'default %d does not fit the member' % number)
        return (None, number if number < 2**63 else 0, number if number >= 0 else 0)

    def flags_of(self, schema, ann):
        return self.apply_flags(set(schema.flags), ann)

    @staticmethod
    def apply_flags(flags, ann):
        text = ann.text('flags')
        if text:
            for token in text.split():
                remove = token.startswith('no-') and token[3:] in FLAG_NAMES
                name = token[3:] if remove else token
                if name not in FLAG_NAMES:
                    raise BindError(ann.get('flags').where, 'unknown flag "%s"' % token)
                if remove:
                    flags.discard(name)
                else:
                    flags.add(name)
        return flags

    def finish_record(self, record, node):
        if record.optional_count > 64:
            raise BindError(node.where, 'more than 64 optional elements in one type')
        reserved = set()
        if not record.union:
            if record.presence_words:
                reserved.add('presence')
            if record.presence_words == 2:
                reserved.add('presence2')
            if record.has_ns:
                reserved.add('ns_attrs')
            if record.content == 'all':
                reserved.add('order')
        seen = {}
        for member in record.members:
            if member.field in reserved:
                member.field += '_'
            if member.field in seen:
                raise BindError('%s:%d' % (node.schema.display, member.line),
                                'member "%s" of %s is also at line %d'
                                % (member.field, record.name, seen[member.field]))
            seen[member.field] = member.line

    # ---- the whole run -------------------------------------------------------

    def build(self):
        for schema in list(self.order):
            for decl in schema.types.values():
                self.named_type(decl)
            for decl in schema.elements.values():
                self.global_element(decl)
        self.check_names()

    def check_names(self):
        owners = {}
        for record in self.records:
            self.claim(owners, record.name, 'record', '%s:%d' % (record.src.display, record.line))
        for simple in self.simples:
            if simple.sym:
                self.claim(owners, simple.sym, 'descriptor', '%s:%d' % (simple.schema.display,
                                                                          simple.line))
        with_base = [r for r in self.records if r.base_name and (r.exported or not r.inline)] + \
            [s for s in self.simples if s.base_name]
        counts = {}
        for obj in with_base:
            counts[obj.base_name] = counts.get(obj.base_name, 0) + 1
        for obj in with_base:
            if obj.base_origin == 'element' and counts[obj.base_name] > 1:
                obj.base_name = obj.name if isinstance(obj, Record) else obj.facet_name.replace('.', '_')
                obj.base_origin = 'record'
        taken = {}
        for obj in with_base:
            other = taken.get(obj.base_name)
            if other is not None:
                raise BindError(obj.base_where, 'base name "%s" is also the base of the type at %s'
                                % (obj.base_name, other.base_where))
            taken[obj.base_name] = obj
        functions = {}
        for obj in with_base:
            for fn in self.function_names(obj):
                self.claim(functions, fn, 'function', obj.base_where)
        # Named bits and tags share the global name space of C with the rest.
        constants = {}
        for record in self.records:
            where = '%s:%d' % (record.src.display, record.line)
            for name in [c[0] for c in record.bit_constants()] + [c[0] for c in record.tag_constants()]:
                if name in owners or name in functions:
                    raise BindError(where, 'constant name "%s" is also a record, descriptor or function name'
                                    % name)
                self.claim(constants, name, 'constant', where)
        typedefs = {r.name for r in self.records}
        for simple in self.simples:
            if simple.name and simple.extern:
                name = cident(simple.name)
                if name not in typedefs and name not in C_KEYWORDS and name not in functions \
                        and name not in constants and not name.startswith('mgmt_'):
                    simple.typedef = name
                    typedefs.add(name)

    def claim(self, table, name, what, where):
        if name in table:
            raise BindError(where, '%s name "%s" is also used at %s' % (what, name, table[name]))
        table[name] = where

    def function_names(self, obj):
        b = obj.base_name
        if isinstance(obj, Record):
            names = [b + '_init', b + '_free', b + '_decode', b + '_encode']
            if obj.is_list:
                names.append(b + '_append')
            return names
        names = [b + '_decode', b + '_encode']
        if obj.kind == 'enumeration':
            names += [b + '_to_text', b + '_from_text']
        if obj.is_value_set:
            names.append(b + '_check')
        return names


def member_path(record, plain):
    """How facet texts name a member: alternatives of a choice live in `u`."""
    return '%s%s%s' % (record.name, '.u.' if record.union else '.', plain)


def merge_ranges(values):
    """Sorted distinct integers as inclusive rows, adjacent values merged."""
    rows = []
    for number in values:
        if rows and rows[-1][1] + 1 == number:
            rows[-1][1] = number
        else:
            rows.append([number, number])
    return [tuple(r) for r in rows]


def enum_rows(tokens):
    """Rows (token, value, length, row_of_value) sorted by token bytes."""
    order = sorted(range(len(tokens)), key=lambda i: tokens[i].encode('utf-8'))
    row_of = {value: row for row, value in enumerate(order)}
    return [(tokens[value], value, len(tokens[value].encode('utf-8')), row_of[row])
            for row, value in enumerate(order)]


def narrowest(lo, hi, node):
    if lo >= 0:
        for width in (1, 2, 4, 8):
            if hi < 2**(8 * width):
                return width, False
    else:
        for width in (1, 2, 4, 8):
            if -2**(8 * width - 1) <= lo and hi < 2**(8 * width - 1):
                return width, True
    raise BindError(node.where, 'range %d..%d does not fit 64 bits' % (lo, hi))


# ---- emission ----------------------------------------------------------------

EXPORT = 'MGMTAPI_BINDING_API'


class Emitter:
    def __init__(self, gen, schema):
        self.gen = gen
        self.schema = schema
        self.records = [r for r in gen.records if r.schema is schema]
        self.simples = [s for s in gen.simples if s.schema is schema]
        self.local_names = {}

    def sym(self, simple):
        if simple.sym:
            return simple.sym
        if id(simple) not in self.local_names:
            # No "__": such names are reserved in C++.
            base = re.sub('_+', '_', 'local_' + cident(simple.facet_name))
            name, n = base, 2
            while name in self.local_names.values():
                name, n = '%s_%d' % (base, n), n + 1
            self.local_names[id(simple)] = name
        return self.local_names[id(simple)]

    def deps(self):
        """Schemas whose records this one embeds or whose descriptors it names."""
        header, desc = [], []

        def add(lst, schema):
            if schema is not self.schema and schema not in lst:
                lst.append(schema)
        for record in self.records:
            for member in record.members:
                if member.record is not None:
                    add(desc, member.record.schema)
                    if member.shape != 'list':
                        add(header, member.record.schema)
                simple = member.simple
                while simple is not None:
                    if simple.extern:
                        add(desc, simple.schema)
                    simple = simple.base
        for simple in self.simples:
            base = simple.base
            while base is not None:
                add(desc, base.schema)
                base = base.base
        return header, desc

    def sorted_records(self):
        done, busy, out = set(), set(), []

        def visit(record):
            if id(record) in done:
                return
            if id(record) in busy:
                raise BindError('%s:%d' % (record.src.display, record.line),
                                'record %s contains itself by value' % record.name)
            busy.add(id(record))
            for member in record.members:
                if member.record is not None and member.shape != 'list' \
                        and member.record.schema is self.schema:
                    visit(member.record)
            busy.discard(id(record))
            done.add(id(record))
            out.append(record)
        for record in self.records:
            visit(record)
        return out

    # C header ----------------------------------------------------------------

    def header(self):
        s = self.schema
        guard = 'MGMTAPI_BINDINGS_%s_H' % s.cname.upper()
        header_deps, _ = self.deps()
        lines = ['/* Generated by tools/bindgen from %s; do not edit. */' % s.file,
                 '#ifndef %s' % guard, '#define %s' % guard, '',
                 '#include <stdint.h>', '', '#include "mgmtapi/bindings/runtime.h"']
        for dep in sorted(header_deps, key=lambda d: d.cname):
            lines.append('#include "mgmtapi/bindings/%s.h"' % dep.cname)
        lines += ['', '#ifndef %s' % EXPORT,
                  '#define %s __attribute__((visibility("default")))' % EXPORT,
                  '#endif', '', '#ifdef __cplusplus', 'extern "C" {', '#endif', '']
        typedefs = [x for x in self.simples if x.typedef]
        for simple in typedefs:
            lines.append('typedef %s %s;' % (simple.c_type(), simple.typedef))
        if typedefs:
            lines.append('')
        for record in self.sorted_records():
            lines += self.struct(record) + ['']
        for record in self.records:
            if record.inline and not record.exported:
                continue
            b = record.base_name
            lines += [
                '%s int %s_init(mgmt_binding_ctx *ctx, void *record);' % (EXPORT, b),
                '%s void %s_free(mgmt_binding_ctx *ctx, void *record);' % (EXPORT, b),
                '%s int %s_decode(mgmt_binding_ctx *ctx, void *record);' % (EXPORT, b),
                '%s int %s_encode(mgmt_binding_ctx *ctx, const void *record, const char *element,'
                ' const char *ns);' % (EXPORT, b)]
            if record.is_list:
                lines.append('%s int %s_append(mgmt_binding_ctx *ctx, void *list, void *item);'
                             % (EXPORT, b))
        for simple in self.simples:
            if not simple.base_name:
                continue
            b = simple.base_name
            lines += [
                '%s int %s_decode(mgmt_binding_ctx *ctx, void *value);' % (EXPORT, b),
                '%s int %s_encode(mgmt_binding_ctx *ctx, const void *value, const char *element,'
                ' const char *ns);' % (EXPORT, b)]
            if simple.kind == 'enumeration':
                lines += ['%s const char *%s_to_text(uint16_t value);' % (EXPORT, b),
                          '%s int %s_from_text(const char *text, int length, uint16_t *value);'
                          % (EXPORT, b)]
            if simple.is_value_set:
                lines.append('%s int %s_check(int32_t value);' % (EXPORT, b))
        lines += ['', '#ifdef __cplusplus', '}', '#endif', '', '#endif /* %s */' % guard, '']
        return '\n'.join(lines)

    @staticmethod
    def member_note(member):
        # What a reader of the header needs: the XML name, whether it may be
        # absent, how many it holds.
        what = '<%s>' % member.element if member.element else (
            'choice' if member.record is not None and member.record.union else 'group')
        notes = [what]
        if member.shape != 'single':
            notes.append('%d..%s' % (member.min_occurs,
                                     member.max_occurs if member.max_occurs else 'unbounded'))
        elif member.optional:
            notes.append('optional')
        return '/* %s */' % ', '.join(notes)

    def member_decl(self, member, indent):
        pad = ' ' * indent
        note = self.member_note(member)
        # A record is named with "struct": a member that has its type's name
        # would otherwise change what the name means in C++.
        item = member.item_c_type()
        if member.kind == 'record':
            item = 'struct ' + item
        if member.shape == 'list':
            return ['%smgmt_list %s; %s' % (pad, member.field, note)]
        if member.shape == 'array':
            return ['%sstruct {' % pad, '%s    uint32_t n;' % pad,
                    '%s    %s elem[%d];' % (pad, item, member.array_max),
                    '%s} %s; %s' % (pad, member.field, note)]
        return ['%s%s %s; %s' % (pad, item, member.field, note)]

    def struct(self, record):
        lines = ['typedef struct %s {' % record.name]
        if record.union:
            lines += ['    uint16_t tag; /* 0 none, else the alternative below */', '    union {']
            for member in record.members:
                lines += self.member_decl(member, 8)
            lines.append('    } u;')
        else:
            if record.presence_words:
                lines.append('    uint32_t presence; /* bits of the optional members */')
            if record.presence_words == 2:
                lines.append('    uint32_t presence2; /* from the 33rd optional member on */')
            for member in record.members:
                lines += self.member_decl(member, 4)
        if record.has_ns:
            lines.append('    mgmt_list ns_attrs; /* of mgmt_ns_attr */')
        if record.content == 'all':
            lines.append('    uint8_t order[%d]; /* member positions in document order */'
                         % len(record.members))
        lines.append('} %s;' % record.name)
        bits = record.bit_constants()
        if bits:
            lines.append('')
            for name, word, bit, _member in bits:
                lines.append('#define %s (1u << %d)%s' % (name, bit, ' /* presence2 */' if word == 2 else ''))
        tags = record.tag_constants()
        if tags:
            lines += ['', 'enum {']
            lines += ['    %s = %d%s' % (name, tag, ',' if k + 1 < len(tags) else '')
                      for k, (name, tag, _member) in enumerate(tags)]
            lines.append('};')
        return lines

    # internal header -----------------------------------------------------------

    def desc_header(self):
        lines = ['// Generated by tools/bindgen from %s; do not edit.' % self.schema.file,
                 '#pragma once', '', '#include "mgmtapi/bindings/engine/descriptors.h"', '',
                 'namespace binding::gen {', '']
        for record in self.records:
            lines.append('extern const record_type record_%s;' % record.name)
        for simple in self.simples:
            if not simple.extern:
                continue
            lines.append('extern const simple_type %s;' % simple.sym)
            if simple.enums_owner is simple:
                lines.append('extern const enum_table enum_%s;' % simple.sym[len('simple_'):])
            if simple.ranges_owner is simple:
                lines.append('extern const range_table ranges_%s;' % simple.sym[len('simple_'):])
        lines += ['', '}  // namespace binding::gen', '']
        return '\n'.join(lines)

    # C++ source ------------------------------------------------------------------

    def table_name(self, simple, prefix):
        sym = self.sym(simple)
        stem = sym[len('simple_'):] if sym.startswith('simple_') else sym
        return '%s_%s' % (prefix, stem)

    def simple_def(self, simple):
        out = []
        if simple.enums_owner is simple:
            name = self.table_name(simple, 'enum')
            rows = enum_rows(simple.tokens)
            out.append('const enum_row %s_rows[] = {' % name)
            for token, value, length, row_of_value in rows:
                out.append('    {%s, %d, %d, %d},' % (cstr(token), value, length, row_of_value))
            out += ['};', 'const enum_table %s = {%s_rows, %d};' % (name, name, len(rows)), '']
        if simple.ranges_owner is simple:
            name = self.table_name(simple, 'ranges')
            out.append('const range_row %s_rows[] = {' % name)
            for low, high in simple.values:
                out.append('    {%s, %s},' % (c_i32(low), c_i32(high)))
            out += ['};', 'const range_table %s = {%s_rows, %d};' % (name, name, len(simple.values)),
                    '']
        kind = {'text': 'text', 'integer': 'integer', 'boolean': 'boolean',
                'enumeration': 'enumeration'}[simple.kind]
        is_int = simple.kind == 'integer'
        has_min = is_int and simple.f_min is not None
        has_max = is_int and simple.f_max is not None
        signed = is_int and simple.signed

        # Both pairs are filled: a member of another signedness (b:int) is
        # compared with this type's bounds in its own.
        def bound(value, want_signed):
            if value is None:
                return 'INT64_C(0)' if want_signed else 'UINT64_C(0)'
            if want_signed:
                return c_int(max(-2**63, min(value, 2**63 - 1)), True)
            return c_int(max(0, min(value, 2**64 - 1)), False)
        ranges = '&' + self.ref_table(simple.ranges_owner, 'ranges') if simple.ranges_owner else 'nullptr'
        enums = '&' + self.ref_table(simple.enums_owner, 'enum') if simple.enums_owner else 'nullptr'
        out.append('const simple_type %s = {' % self.sym(simple))
        out.append('    value_kind::%s, %s, %s,' % (kind, cstr(simple.facet_name),
                                                    '&' + self.ref(simple.base) if simple.base else 'nullptr'))
        out.append('    %d, %d, %s, %s, %s,' % (simple.min_length, simple.max_length, cstr(simple.pattern),
                                               b(simple.collapse), b(simple.secret)))
        out.append('    %d, %s, %s, %s,' % (simple.width, b(signed), b(has_min), b(has_max)))
        out.append('    %s, %s, %s, %s,' % (bound(simple.f_min, True), bound(simple.f_max, True),
                                            bound(simple.f_min, False), bound(simple.f_max, False)))
        out.append('    %s, %s,' % (ranges, enums))
        out += ['};', '']
        return out

    def ref(self, simple):
        return self.sym(simple) if simple.schema is self.schema else simple.sym

    def ref_table(self, owner, prefix):
        if owner.schema is self.schema:
            return self.table_name(owner, prefix)
        return '%s_%s' % (prefix, owner.sym[len('simple_'):])

    def member_row(self, record, member):
        if record.union:
            where = 'u.' + member.field
        else:
            where = member.field
        offset = 'offsetof(%s, %s)' % (record.name, where)
        array_off = '0'
        if member.shape == 'array':
            array_off = 'offsetof(%s, %s.elem) - %s' % (record.name, where, offset)
        kind = member.kind
        simple = '&' + self.ref(member.simple) if member.simple is not None else 'nullptr'
        rec = '&record_' + member.record.name if member.record is not None else 'nullptr'
        if member.default is not None:
            text, dsigned, dunsigned = member.default
            default = 'true, %s, %s, %s' % (cstr(text), c_int(dsigned, True), c_int(dunsigned, False))
        else:
            default = 'false, nullptr, INT64_C(0), UINT64_C(0)'
        return ['    {%s, %s, member_shape::%s, value_kind::%s,' % (
                    cstr(member.element), cstr(member.plain), member.shape, kind),
                '     %s, %d, %s, %s, %s,' % (offset, member.bit, b(member.optional), simple, rec),
                '     %s,' % default,
                '     %d, %d, overflow_rule::%s, %s, sizeof(%s), %s, %d},' % (
                    member.min_occurs, member.max_occurs, member.overflow, cstr(member.count_name),
                    member.item_c_type(), array_off, member.line)]

    def record_def(self, record):
        out = []
        name = record.name
        if record.members:
            out.append('const member members_%s[] = {' % name)
            for member in record.members:
                out += self.member_row(record, member)
            out.append('};')
        flags = ' | '.join(FLAG_NAMES[f] for f in FLAG_ORDER if f in record.flags) or '0u'
        out += ['const record_type record_%s = {' % name,
                '    %s, %s, content_kind::%s,' % (cstr(name), cstr(record.src.file), record.content),
                '    %s, %d, sizeof(%s), %d,' % ('members_' + name if record.members else 'nullptr',
                                                 len(record.members), name, record.presence_words),
                '    %s, %s, %s,' % ('offsetof(%s, ns_attrs)' % name if record.has_ns else '-1',
                                     'offsetof(%s, order)' % name if record.content == 'all' else '-1',
                                     'offsetof(%s, tag)' % name if record.union else '-1'),
                '    %s, false, %s, %d, nullptr,' % (b(record.inline), flags, record.line),
                '};', '']
        return out

    def source(self):
        s = self.schema
        _, desc_deps = self.deps()
        lines = ['// Generated by tools/bindgen from %s; do not edit.' % s.file,
                 '#include "mgmtapi/bindings/%s.h"' % s.cname, '',
                 '#include <cstddef>', '#include <cstdint>', '#include <cstring>', '']
        # Records held in lists are named here only (sizeof), not in the header.
        for dep in sorted(desc_deps, key=lambda d: d.cname):
            lines.append('#include "mgmtapi/bindings/%s.h"' % dep.cname)
        lines += ['#include "mgmtapi/bindings/engine/descriptors.h"', '#include "%s_desc.h"' % s.cname]
        for dep in sorted(desc_deps, key=lambda d: d.cname):
            lines.append('#include "%s_desc.h"' % dep.cname)
        lines += ['', 'namespace binding::gen {', '']
        # Descriptors before their users inside this file.
        for simple in self.simples_in_order():
            lines += self.simple_def(simple)
        for record in self.records:
            lines += self.record_def(record)
        lines += ['}  // namespace binding::gen', '']
        lines += self.functions()
        return '\n'.join(lines)

    def simples_in_order(self):
        done, out = set(), []

        def visit(simple):
            if id(simple) in done or simple.schema is not self.schema:
                return
            done.add(id(simple))
            if simple.base is not None:
                visit(simple.base)
            for owner in (simple.ranges_owner, simple.enums_owner):
                if owner is not None:
                    visit(owner)
            out.append(simple)
        for simple in self.simples:
            visit(simple)
        return out

    def functions(self):
        out = []
        ns = 'binding::gen::'
        for record in self.records:
            if record.inline and not record.exported:
                continue
            b_, r = record.base_name, ns + 'record_' + record.name
            out += [
                'extern "C" int %s_init(mgmt_binding_ctx *ctx, void *record) {' % b_,
                '    return binding::record_init(ctx, &%s, record);' % r, '}', '',
                'extern "C" void %s_free(mgmt_binding_ctx *ctx, void *record) {' % b_,
                '    binding::record_free(ctx, &%s, record);' % r, '}', '',
                'extern "C" int %s_decode(mgmt_binding_ctx *ctx, void *record) {' % b_,
                '    return binding::record_decode(ctx, &%s, record);' % r, '}', '',
                'extern "C" int %s_encode(mgmt_binding_ctx *ctx, const void *record, '
                'const char *element,' % b_,
                ' ' * len('extern "C" int %s_encode(' % b_) + 'const char *ns) {',
                '    return binding::record_encode(ctx, &%s, record, element, ns);' % r, '}', '']
            if record.is_list:
                member = record.members[0]
                if member.shape == 'array':
                    # The array is the record's first member: `list` may be
                    # the record or its _elemList.
                    out += [
                        'extern "C" int %s_append(mgmt_binding_ctx *, void *list, void *item) {' % b_,
                        '    auto *array = static_cast<decltype(%s::_elemList) *>(list);' % record.name,
                        '    if (array->n >= %du) return MGMT_BIND_ARRAY_FULL;' % member.array_max,
                        '    std::memcpy(&array->elem[array->n], item, sizeof array->elem[0]);',
                        '    return static_cast<int>(++array->n);', '}', '']
                else:
                    out += [
                        'extern "C" int %s_append(mgmt_binding_ctx *ctx, void *list, void *item) {' % b_,
                        '    return binding::list_append(ctx, list, item);', '}', '']
        for simple in self.simples:
            if not simple.base_name:
                continue
            b_, d = simple.base_name, ns + self.sym(simple)
            out += [
                'extern "C" int %s_decode(mgmt_binding_ctx *ctx, void *value) {' % b_,
                '    return binding::simple_decode(ctx, &%s, value);' % d, '}', '',
                'extern "C" int %s_encode(mgmt_binding_ctx *ctx, const void *value, '
                'const char *element,' % b_,
                ' ' * len('extern "C" int %s_encode(' % b_) + 'const char *ns) {',
                '    return binding::simple_encode(ctx, &%s, value, element, ns);' % d, '}', '']
            if simple.kind == 'enumeration':
                out += [
                    'extern "C" const char *%s_to_text(uint16_t value) {' % b_,
                    '    return binding::enum_to_text(%s.enums, value);' % d, '}', '',
                    'extern "C" int %s_from_text(const char *text, int length, uint16_t *value) {' % b_,
                    '    return binding::enum_from_text(%s.enums, text, length, value);' % d, '}', '']
            if simple.is_value_set:
                out += [
                    'extern "C" int %s_check(int32_t value) {' % b_,
                    '    return binding::range_check(%s.ranges, value);' % d, '}', '']
        return out


def b(flag):
    return 'true' if flag else 'false'


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'w', encoding='utf-8') as handle:
        handle.write(text)


def build_model(paths, schema_root=None, references=()):
    gen = Generator(schema_root)
    chosen = []
    for path in paths:
        schema = gen.load(path)
        schema.generate = True
        chosen.append(schema)
    # Schemas generated by another run that links with this one: their names
    # take part in the collision checks.
    for path in references:
        gen.load(path)
    names = {}
    for schema in chosen:
        if schema.cname in names and names[schema.cname] is not schema:
            raise BindError(None, '%s and %s give the same output name "%s"'
                            % (names[schema.cname].display, schema.display, schema.cname))
        names[schema.cname] = schema
    gen.build()
    return gen, chosen


def secret_paths(gen, chosen):
    """The element names ('/'-joined) from a global element of a schema down
    to each enciphered secret text it can hold (encoded ones are never
    deciphered and clear ones are stored as given, so no cipher may touch
    them)."""
    found = set()

    def walk(record, steps, seen):
        if record in seen:
            return
        seen = seen | {record}
        for member in record.members:
            step = steps + [member.element] if member.element else steps
            if member.kind == 'record' and member.record is not None:
                walk(member.record, step, seen)
            elif member.simple is not None and member.simple.kind == 'text' and member.simple.secret \
                    and not member.simple.encoded:
                found.add('/'.join(step))

    for schema in chosen:
        for section, decl in schema.elements.items():
            kind, target = gen.global_element(decl)
            if kind == 'record':
                walk(target, [section], frozenset())
            elif kind == 'simple' and target.kind == 'text' and target.secret and not target.encoded:
                found.add(section)
    return sorted(found)


def secret_table(paths):
    lines = ['// Generated by tools/bindgen from the schemas: do not edit.',
             '// The element paths, from a schema\'s section element down, of every',
             '// secret text the configuration can hold.',
             '#include <cstddef>', '',
             'extern const char *const mgmt_secret_paths[];',
             'extern const size_t mgmt_secret_path_count;', '',
             'const char *const mgmt_secret_paths[] = {']
    lines += ['    %s,' % cstr(path) for path in paths] or ['    nullptr,']
    lines += ['};', 'const size_t mgmt_secret_path_count = %d;' % len(paths), '']
    return '\n'.join(lines)


def generate(paths, include_dir, source_dir, schema_root=None, references=(), secret_file=None):
    gen, chosen = build_model(paths, schema_root, references)
    if secret_file:
        write(secret_file, secret_table(secret_paths(gen, chosen)))
    for schema in chosen:
        emitter = Emitter(gen, schema)
        write(os.path.join(include_dir, 'mgmtapi', 'bindings', schema.cname + '.h'), emitter.header())
        write(os.path.join(source_dir, schema.cname + '_desc.h'), emitter.desc_header())
        write(os.path.join(source_dir, schema.cname + '.cc'), emitter.source())
    return gen


def main(argv=None):
    parser = argparse.ArgumentParser(description='Generate the typed bindings of XSD files.')
    parser.add_argument('--include-dir', required=True, help='root of the generated C headers')
    parser.add_argument('--source-dir', required=True, help='directory of the generated sources')
    parser.add_argument('--schema-root', help='directory that the schemas live under')
    parser.add_argument('--reference', action='append', default=[], metavar='XSD',
                        help='schema generated by another run of the same program: read for '
                             'types and name collisions, no code written')
    parser.add_argument('--secret-table', metavar='FILE',
                        help='also write the element paths of every secret text, as a C++ table')
    parser.add_argument('schemas', nargs='+', help='XSD files to generate code for')
    args = parser.parse_args(argv)
    try:
        generate(args.schemas, args.include_dir, args.source_dir, args.schema_root, args.reference,
                 args.secret_table)
    except BindError as err:
        print(str(err), file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
