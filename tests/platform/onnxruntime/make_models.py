"""Writes the tiny ONNX models of the ONNX Runtime wrapper tests into the
folder given as the only argument."""
import os
import sys

import onnx
from onnx import TensorProto, helper


def save(graph, folder, name):
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 17)])
    model.ir_version = 8
    onnx.checker.check_model(model)
    onnx.save(model, os.path.join(folder, name))


def doubler(folder):
    """y = 2 x for a float vector of any length."""
    two = helper.make_tensor("two", TensorProto.FLOAT, [], [2.0])
    graph = helper.make_graph(
        [helper.make_node("Mul", ["x", "two"], ["y"])],
        "doubler",
        [helper.make_tensor_value_info("x", TensorProto.FLOAT, ["n"])],
        [helper.make_tensor_value_info("y", TensorProto.FLOAT, ["n"])],
        [two],
    )
    save(graph, folder, "doubler.onnx")


def two_outputs(folder):
    """"plus_one" = x + 1 (float) and "shape" = the shape of x (int64)."""
    one = helper.make_tensor("one", TensorProto.FLOAT, [], [1.0])
    graph = helper.make_graph(
        [helper.make_node("Add", ["x", "one"], ["plus_one"]), helper.make_node("Shape", ["x"], ["shape"])],
        "two_outputs",
        [helper.make_tensor_value_info("x", TensorProto.FLOAT, ["n"])],
        [
            helper.make_tensor_value_info("plus_one", TensorProto.FLOAT, ["n"]),
            helper.make_tensor_value_info("shape", TensorProto.INT64, [1]),
        ],
        [one],
    )
    save(graph, folder, "two_outputs.onnx")


if __name__ == "__main__":
    out = sys.argv[1]
    doubler(out)
    two_outputs(out)
    with open(os.path.join(out, "junk.onnx"), "wb") as junk:
        junk.write(b"this is not a model\x00\x01\x02" * 10)
