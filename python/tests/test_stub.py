"""The type stub patcharray/_engine.pyi says what the extension module holds: every
function, class and method the stub names is in the module, and every public one of the
module is in the stub, so that the two cannot drift apart."""

import ast
import pathlib

import patcharray
from patcharray import _engine

STUB = pathlib.Path(patcharray.__file__).with_name("_engine.pyi")


def stub_names():
    """The stub's functions and classes, and each class's methods and attributes."""
    tree = ast.parse(STUB.read_text())
    functions, classes = set(), {}
    for node in tree.body:
        if isinstance(node, ast.FunctionDef):
            functions.add(node.name)
        elif isinstance(node, ast.ClassDef):
            # Methods, and properties written as annotated attributes ("name: float").
            classes[node.name] = {n.name for n in node.body if isinstance(n, ast.FunctionDef)} | {
                n.target.id for n in node.body if isinstance(n, ast.AnnAssign) and isinstance(n.target, ast.Name)}
    return functions, classes


def public(names):
    return {n for n in names if not n.startswith("_")}


def test_every_name_of_the_stub_is_in_the_module():
    functions, classes = stub_names()
    for name in functions | set(classes):
        assert hasattr(_engine, name), f"the stub names {name}, the module has none"
    for cls, methods in classes.items():
        for method in public(methods):
            assert hasattr(getattr(_engine, cls), method), f"the stub names {cls}.{method}, the module has none"


def test_every_public_callable_of_the_module_is_in_the_stub():
    functions, classes = stub_names()
    for name in public(dir(_engine)):
        value = getattr(_engine, name)
        if isinstance(value, type):
            assert name in classes, f"the module's class {name} is not in the stub"
            if issubclass(value, BaseException):
                continue
            own = {m for m in public(vars(value)) if callable(getattr(value, m)) or isinstance(vars(value)[m], property)}
            missing = own - classes[name]
            assert not missing, f"{name} methods not in the stub: {sorted(missing)}"
        elif callable(value):
            assert name in functions, f"the module's function {name} is not in the stub"
